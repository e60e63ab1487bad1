#pragma once
#include "users/user_roles.h"
#include "users/user_session.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace tc {

// What a process change (a restore, a program-window write, a load's start and end) is let
// through with.
struct GateAnswer {
    bool go = true;
    QString refusal;   // !go: why, to show; the event log has it already
    QString signature; // go with users on: SignatureText, for the change's own event line
};

// Asked by a process change before its first write, with the action and what it is
// ("参数恢复（文件 backup.json）"). A change that is not let through writes nothing.
using ProcessGate = std::function<GateAnswer(UserAction action, const QString &what)>;

// What the user gives for a signature: the password again and the meaning.
struct SignatureInput {
    QString password;
    SignatureMeaning meaning = SignatureMeaning::Execute;
};
// Asks the user for a signature of what (a dialog in the panel, a function in tests); none
// when the user cancelled.
using AskSignature = std::function<std::optional<SignatureInput>(const QString &what)>;

// The gate of a session: the role table first (a user who may not is refused, logged), then,
// with users on, the user's password and a meaning by ask, checked by UserSession::sign (a
// wrong password is refused and logged, and counts toward the lockout; a cancel is refused
// and logged). With users off every change goes, unsigned, as it always did. nowMs is the
// monotonic clock of the lockout.
ProcessGate SigningGate(UserSession &session, AskSignature ask, std::function<int64_t()> nowMs,
                        std::function<int64_t()> wallMs);

// A gate for a check that needs no signature (the role alone).
ProcessGate RoleGate(UserSession &session);

} // namespace tc
