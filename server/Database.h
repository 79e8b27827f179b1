#pragma once

// PostgreSQL through libpq: one connection, results that free themselves, and a small
// pool. Every statement takes its values as parameters; no SQL is built from input.

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vl::server {

// A failed statement or a lost connection; the request answers 503, a worker retries.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One parameter: text, raw bytes (bytea), or SQL NULL.
struct DbParam {
    std::string value;
    bool binary = false;
    bool null = false;
    DbParam(std::string text) : value(std::move(text)) {}
    DbParam(const char* text) : value(text) {}
    DbParam(std::int64_t number) : value(std::to_string(number)) {}
    static DbParam bytes(std::string_view b) {
        DbParam p{std::string(b)};
        p.binary = true;
        return p;
    }
    static DbParam none() {
        DbParam p{std::string()};
        p.null = true;
        return p;
    }
};

class DbResult {
public:
    explicit DbResult(PGresult* r) : result_(r, PQclear) {}
    [[nodiscard]] int rows() const { return PQntuples(result_.get()); }
    [[nodiscard]] bool isNull(int row, int col) const { return PQgetisnull(result_.get(), row, col) != 0; }
    [[nodiscard]] std::string text(int row, int col) const;
    [[nodiscard]] std::int64_t number(int row, int col) const;
    // A bytea column, decoded from its text form.
    [[nodiscard]] std::string bytes(int row, int col) const;
    [[nodiscard]] PGresult* raw() const { return result_.get(); }

private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

class DbConnection {
public:
    explicit DbConnection(const std::string& conninfo);
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    DbResult exec(const char* sql, const std::vector<DbParam>& params = {});
    [[nodiscard]] bool healthy() const;

private:
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
};

// A transaction that rolls back unless committed.
class DbTransaction {
public:
    explicit DbTransaction(DbConnection& c) : c_(c) { c_.exec("BEGIN"); }
    ~DbTransaction();
    void commit() {
        c_.exec("COMMIT");
        done_ = true;
    }

private:
    DbConnection& c_;
    bool done_ = false;
};

class DbPool {
public:
    DbPool(std::string conninfo, std::size_t maxConnections)
        : conninfo_(std::move(conninfo)), max_(maxConnections) {}

    class Lease {
    public:
        Lease(DbPool& pool, std::unique_ptr<DbConnection> c) : pool_(pool), c_(std::move(c)) {}
        Lease(Lease&&) = default;
        ~Lease() { pool_.giveBack(std::move(c_)); }
        DbConnection& operator*() { return *c_; }
        DbConnection* operator->() { return c_.get(); }

    private:
        DbPool& pool_;
        std::unique_ptr<DbConnection> c_;
    };

    // Waits a bounded time for a free connection; throws DbError when none comes.
    Lease acquire(std::chrono::milliseconds wait = std::chrono::seconds(5));

private:
    void giveBack(std::unique_ptr<DbConnection> c);

    std::string conninfo_;
    std::size_t max_;
    std::size_t open_ = 0;
    std::vector<std::unique_ptr<DbConnection>> idle_;
    std::mutex mutex_;
    std::condition_variable freed_;
};

} // namespace vl::server
