/*
 * Runs parameterised SQL over libpq and shares connections through a bounded pool. A failed
 * connect or statement becomes a DbError. A lease takes an idle connection or opens one while the
 * count is below the maximum, and its destructor gives the connection back.
 */
#include "server/Database.h"

#include <cstdlib>

namespace vl::server {

// NULL reads as an empty string; isNull tells the two apart.
std::string DbResult::text(int row, int col) const {
    return {PQgetvalue(result_.get(), row, col),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, col))};
}

// NULL or text without leading digits gives 0.
std::int64_t DbResult::number(int row, int col) const {
    return std::strtoll(PQgetvalue(result_.get(), row, col), nullptr, 10);
}

std::string DbResult::bytes(int row, int col) const {
    std::size_t length = 0;
    unsigned char* raw =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, col)), &length);
    if (raw == nullptr) throw DbError("cannot decode a stored byte column");
    std::string out(reinterpret_cast<const char*>(raw), length);
    PQfreemem(raw);
    return out;
}

DbConnection::DbConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str()), PQfinish) {
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        throw DbError(std::string("cannot connect to PostgreSQL: ") +
                      (conn_ ? PQerrorMessage(conn_.get()) : "out of memory"));
    PQsetNoticeProcessor(
        conn_.get(), [](void*, const char*) {}, nullptr);
}

bool DbConnection::healthy() const {
    // A connection still inside a transaction, open or failed, does not count as healthy, so the
    // pool will not lend it again.
    return PQstatus(conn_.get()) == CONNECTION_OK && PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
}

DbResult DbConnection::exec(const char* sql, const std::vector<DbParam>& params) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const DbParam& p : params) {
        // These pointers borrow from `params`, which outlives the call.
        values.push_back(p.null ? nullptr : p.value.data());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    // No parameter types are given, so the store infers them unless the SQL casts, as in
    // $1::bigint. The final 0 asks for text results, bytea included.
    DbResult r(PQexecParams(conn_.get(), sql, static_cast<int>(params.size()), nullptr, values.data(),
                            lengths.data(), formats.data(), 0));
    const ExecStatusType status = PQresultStatus(r.raw());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw DbError(std::string("store: ") + PQerrorMessage(conn_.get()));
    return r;
}

DbTransaction::~DbTransaction() {
    if (done_) return;
    try {
        c_.exec("ROLLBACK");
    } catch (const DbError&) {
        // A lost connection has rolled back already; the pool drops it.
    }
}

DbPool::Lease DbPool::acquire(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [&] { return !idle_.empty() || open_ < max_; }))
        throw DbError("no free connection to the store");
    if (!idle_.empty()) {
        std::unique_ptr<DbConnection> c = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(c));
    }
    // The slot is counted before the slow connect runs unlocked, so other threads cannot exceed
    // max_; a failed connect returns it.
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<DbConnection>(conninfo_));
    } catch (...) {
        std::lock_guard again(mutex_);
        --open_;
        freed_.notify_one();
        throw;
    }
}

void DbPool::giveBack(std::unique_ptr<DbConnection> c) {
    if (!c) return; // a lease moved away
    std::lock_guard lock(mutex_);
    if (c->healthy()) {
        idle_.push_back(std::move(c));
    } else {
        // The connection closes as `c` goes out of scope, and its slot lets a waiter open a new
        // one.
        --open_;
    }
    freed_.notify_one();
}

} // namespace vl::server
