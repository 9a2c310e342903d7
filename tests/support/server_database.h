#pragma once
// A fresh database on the throwaway PostgreSQL cluster that ./test starts
// (scripts/test-server.sh), for tests of the server mode.
//
// ServerDatabase makes a new database owned by the owner role, optionally with the program's
// tables (made as `vorlan-server init` makes them, the clerks' role granted rows only), and
// drops it again at the end. Tests that need the server skip when the cluster was not started.
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace data::pg {
class Session;
}

namespace testing_support {

// True when scripts/test-server.sh started a cluster for this run.
bool serverAvailable();
QString serverAdminRole();
QString serverOwnerRole();
QString serverClerkRole();  // a clerk's login
QString serverClerksGroup();  // the group the program's tables are granted to

class ServerDatabase {
public:
    enum class Schema { None, Program };
    explicit ServerDatabase(Schema schema = Schema::Program);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    QString name() const { return m_name; }
    // A connection line for the database as the given role (the clerks' role by default).
    QString conninfo(const QString& role = {}) const;
    // Writes <folder>/data/server.conf naming this database and role; returns its path.
    QString writeConf(const QString& folder, const QString& role = {}) const;

    // A connection of its own as the given role (the owner's by default).
    std::unique_ptr<data::pg::Session> connect(const QString& role = {}) const;
    // Every row of the six tables as text (photos as hex), in key order.
    QStringList dumpRows() const;
    // Runs one statement as the owner.
    void exec(const QString& sql, const QVariantList& params = {}) const;
    int count(const QString& table) const;

private:
    QString m_name;
};

}  // namespace testing_support
