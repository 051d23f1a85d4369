#pragma once
// Counts account additions and deletions in flight and keeps one host
// transaction open while any runs, so the host does not end the extension in
// the middle of a change.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "foundation/Observation.h"

namespace pane {

class PendingTransactionModel {
public:
    enum class Operation { addition, deletion };
    enum class AccountType { user, group };

    PendingTransactionModel();

    void begin(Operation operation, AccountType type);
    void end(Operation operation, AccountType type);
    std::int64_t total(Operation operation) const;
    static std::string reason(Operation operation);

    Observed<std::int64_t> additionCount{0, &registrar_};
    Observed<std::int64_t> deletionCount{0, &registrar_};
    Observed<std::int64_t> userAdditionCount{0, &registrar_};
    Observed<std::int64_t> groupAdditionCount{0, &registrar_};
    // Run once when nothing is pending any more (the deferred credential wipe).
    std::function<void()> finalize;

    std::int64_t count(const std::string& key) const;

private:
    static std::string key(Operation operation, AccountType type);
    void publishCounts();

    ObservationRegistrar registrar_;
    std::map<std::string, std::int64_t> countDictionary_{{"+U", 0}, {"-U", 0}, {"+G", 0}, {"-G", 0}};
};

} // namespace pane
