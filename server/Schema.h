#pragma once

// The store's tables, created at start when missing; the version row says which
// migrations have run, so a newer server can add to an older store.

namespace vl::server {

class DbConnection;

constexpr int SCHEMA_VERSION = 1;

// Safe with several servers starting at once: they take turns on an advisory lock.
void migrate(DbConnection& db);

} // namespace vl::server
