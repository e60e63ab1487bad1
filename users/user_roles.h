#pragma once
#include <QString>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

// Who may do what, once users are switched on. Header-only and free of anything but Qt Core's
// QString, so the panel core checks the same table the windows do.
namespace tc {

// The roles, each allowed everything the one before it is: an engineer does all an operator
// does, an administrator all an engineer does.
enum class Role { Operator, Engineer, Administrator };
inline constexpr int kRoleCount = 3;

// Every action the panel lets somebody do that users and roles decide.
enum class UserAction {
    View,              // read the panel, the trend, the record, the traffic monitor
    WriteSetValue,     // SET/ENTER of SV on the main window; the plant's set value
    ProgramButtons,    // RUN, UP, DOWN, STOP, TURN, from the panel or the plant
    AcknowledgeAlarms, // acknowledge an alarm
    WriteParameters,   // SET/ENTER of the four menus' items
    WriteSegments,     // SET/ENTER of a segment's S, T, O on the main window
    ProgramWindow,     // the program window's writes
    RestoreParameters, // a restore of a parameter set
    Loads,             // start and end a load (炉次), signed
    OverviewList,      // change the overview's list of stations
    AlarmSettings,     // change the alarm settings
    Wizard,            // the connection wizard (查找)
    ManageUsers,       // the users window: add users, set roles, reset passwords
    PublishSettings,   // the publishing settings
    CommandSettings,   // the plant's commands: on/off, their budget, the plant's roles
    TurnUsersOff,      // switch users off again
};
inline constexpr int kUserActionCount = static_cast<int>(UserAction::TurnUsersOff) + 1;

struct ActionRule {
    UserAction action;
    Role least;       // the lowest role that may do it
    const char *text; // UTF-8, as a refusal names the action
};

// The role table: one row per action, in the order of UserAction.
inline constexpr ActionRule kActionRules[] = {
    {UserAction::View,              Role::Operator,      "查看"               },
    {UserAction::WriteSetValue,     Role::Operator,      "写入 SV"            },
    {UserAction::ProgramButtons,    Role::Operator,      "程序按钮"         },
    {UserAction::AcknowledgeAlarms, Role::Operator,      "确认报警"         },
    {UserAction::WriteParameters,   Role::Engineer,      "写入菜单参数"   },
    {UserAction::WriteSegments,     Role::Engineer,      "写入程序段"      },
    {UserAction::ProgramWindow,     Role::Engineer,      "程序窗口"         },
    {UserAction::RestoreParameters, Role::Engineer,      "参数恢复"         },
    {UserAction::Loads,             Role::Engineer,      "开始或结束炉次"},
    {UserAction::OverviewList,      Role::Engineer,      "总览站点列表"   },
    {UserAction::AlarmSettings,     Role::Engineer,      "报警设置"         },
    {UserAction::Wizard,            Role::Engineer,      "查找向导"         },
    {UserAction::ManageUsers,       Role::Administrator, "用户管理"         },
    {UserAction::PublishSettings,   Role::Administrator, "发布设置"         },
    {UserAction::CommandSettings,   Role::Administrator, "远程命令设置"   },
    {UserAction::TurnUsersOff,      Role::Administrator, "关闭用户管理"   },
};
static_assert(std::size(kActionRules) == kUserActionCount, "one rule per action");

constexpr bool RulesInOrder() {
    for (int i = 0; i < kUserActionCount; ++i)
        if (static_cast<int>(kActionRules[i].action) != i)
            return false;
    return true;
}
static_assert(RulesInOrder(), "the rules follow UserAction's order");

constexpr const ActionRule &RuleOf(UserAction action) {
    return kActionRules[static_cast<int>(action)];
}

constexpr bool MayDo(Role role, UserAction action) {
    return static_cast<int>(role) >= static_cast<int>(RuleOf(action).least);
}
static_assert(MayDo(Role::Operator, UserAction::WriteSetValue));
static_assert(!MayDo(Role::Operator, UserAction::WriteParameters));
static_assert(MayDo(Role::Engineer, UserAction::RestoreParameters));
static_assert(!MayDo(Role::Operator, UserAction::Loads));
static_assert(MayDo(Role::Engineer, UserAction::Loads));
static_assert(!MayDo(Role::Engineer, UserAction::ManageUsers));

// "操作员", "工程师", "管理员".
inline QString RoleName(Role role) {
    switch (role) {
    case Role::Operator:
        return QStringLiteral("操作员");
    case Role::Engineer:
        return QStringLiteral("工程师");
    case Role::Administrator:
        return QStringLiteral("管理员");
    }
    return {};
}

// The word of a role in the users file: "operator", "engineer", "administrator".
inline const char *RoleKey(Role role) {
    switch (role) {
    case Role::Operator:
        return "operator";
    case Role::Engineer:
        return "engineer";
    case Role::Administrator:
        return "administrator";
    }
    return "";
}

inline std::optional<Role> RoleFromKey(std::string_view key) {
    for (Role r : {Role::Operator, Role::Engineer, Role::Administrator})
        if (key == RoleKey(r))
            return r;
    return std::nullopt;
}

inline QString ActionText(UserAction action) { return QString::fromUtf8(RuleOf(action).text); }

// The tooltip of a control the user may not use: "需要工程师权限".
inline QString NeedsRoleText(UserAction action) {
    return QStringLiteral("需要%1权限").arg(RoleName(RuleOf(action).least));
}

} // namespace tc
