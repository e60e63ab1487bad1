/*
 * Resolves a control id to the control of a given form by using the id's number as the row of the
 * matching table.
 */
#include "app/control_bindings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
template <class Id> int Index(Id id) { return static_cast<int>(id); }
} // namespace

QWidget *DisplayOf(const TForm1 &f, tc::DisplayId id) {
    // Displays are line edits or combo boxes, so visit() applies whichever member pointer is held
    // and returns either as a QWidget.
    return std::visit([&f](auto member) -> QWidget * { return f.*member; },
                      kDisplayBindings[Index(id)].member);
}

QLineEdit *EditorOf(const TForm1 &f, tc::EditorId id) {
    return f.*kEditorBindings[Index(id)].member;
}

QPushButton *SetButtonOf(const TForm1 &f, tc::SetTarget id) {
    return f.*kSetButtonBindings[Index(id)].member;
}

QPushButton *ProgramButtonOf(const TForm1 &f, tc::ProgramCommandId id) {
    return f.*kProgramButtonBindings[Index(id)].member;
}

QComboBox *SelectorOf(const TForm1 &f, tc::Menu menu) {
    return f.*kSelectorBindings[Index(menu)].member;
}

QWidget *ControlOf(const TForm1 &f, const tc::ControlId &id) {
    // One overload for each kind of id; a kind added to ControlId does not compile until it has
    // one here.
    struct Resolve {
        const TForm1 &f;
        QWidget *operator()(tc::DisplayId d) const { return DisplayOf(f, d); }
        QWidget *operator()(tc::EditorId e) const { return EditorOf(f, e); }
        QWidget *operator()(tc::SetTarget s) const { return SetButtonOf(f, s); }
    };
    return std::visit(Resolve{f}, id);
}

const LampPair &LampOf(tc::LampId id) { return kLampPairs[Index(id)]; }

const LampPair *FindLamp(std::string_view name) {
    // Compares names exactly, case included: "OUT1" is found, "Out1" gives null.
    for (const LampPair &pair : kLampPairs)
        if (pair.name == name)
            return &pair;
    return nullptr;
}
