/*
 * Builds the callables a process change asks before writing: one settles it by the session's role
 * check alone, the other goes on to a signature when users are on.
 */
#include "users/process_gate.h"

namespace tc {

ProcessGate SigningGate(UserSession &session, AskSignature ask, std::function<int64_t()> nowMs,
                        std::function<int64_t()> wallMs) {
    // The gate holds session by reference, so session must outlive every copy of the gate.
    return [&session, ask = std::move(ask), nowMs = std::move(nowMs),
            wallMs = std::move(wallMs)](UserAction action, const QString &what) {
        GateAnswer answer;
        answer.refusal = session.check(action, what);
        if (!answer.refusal.isEmpty() || !session.usersOn()) {
            answer.go = answer.refusal.isEmpty();
            return answer;
        }
        // An empty ask counts as a cancel.
        const std::optional<SignatureInput> input = ask ? ask(what) : std::nullopt;
        if (!input) {
            answer.go = false;
            answer.refusal = QStringLiteral("签名已取消");
            if (const auto &log = session.logger())
                log(QStringLiteral("%1 未执行：签名已取消").arg(what), true);
            return answer;
        }
        // Both clocks are read after ask returns, so the time spent in a dialog is already in
        // them. On failure the reason sign leaves in answer.refusal gets its prefix below.
        const std::optional<Signature> signature =
            session.sign(input->password, input->meaning, what, nowMs(), wallMs(), &answer.refusal);
        answer.go = signature.has_value();
        if (signature)
            answer.signature = SignatureText(*signature);
        else
            answer.refusal = QStringLiteral("签名被拒绝：") + answer.refusal;
        return answer;
    };
}

ProcessGate RoleGate(UserSession &session) {
    return [&session](UserAction action, const QString &what) {
        GateAnswer answer;
        answer.refusal = session.check(action, what);
        answer.go = answer.refusal.isEmpty();
        return answer;
    };
}

} // namespace tc
