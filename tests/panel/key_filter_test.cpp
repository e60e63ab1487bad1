#include "panel/key_filter.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <string>

namespace {

using tc::DisplayId;
using tc::EditorId;
using tc::KeyHandler;

// Types keys into a filtered field the way the field would take them.
QString Type(QString text, const std::u16string &keys) {
    for (char16_t key : keys) {
        if (!tc::KeyAllowed(key, static_cast<int>(text.size())))
            continue;
        if (key == tc::kBackspace)
            text.chop(1);
        else
            text.append(QChar(key));
    }
    return text;
}

TEST(KeyAllowed, PassesDigitsSignPointAndBackspaceUpToSixCharacters) {
    const struct {
        char16_t key;
        int length;
        bool allowed;
    } cases[] = {
        {u'0',      0,  true },
        {u'9',      5,  true },
        {u'-',      5,  true },
        {u'.',      0,  true },
        {u'3',      6,  false},
        {u'-',      6,  false},
        {u'.',      7,  false},
        {8,         6,  true },
        {8,         0,  true },
        {8,         40, true },
        {u'a',      0,  false},
        {u'E',      0,  false},
        {u' ',      0,  false},
        {u'\r',     0,  false},
        {u'\n',     0,  false},
        {u'\t',     0,  false},
        {u'+',      0,  false},
        {u',',      0,  false},
        {27,        0,  false},
        {127,       0,  false},
        {u'\x661',  0,  false}, // ARABIC-INDIC DIGIT ONE is no ASCII digit
        {u'\xFF11', 0,  false}, // FULLWIDTH DIGIT ONE
    };
    for (const auto &c : cases)
        EXPECT_EQ(tc::KeyAllowed(c.key, c.length), c.allowed)
            << "key " << int(c.key) << " at length " << c.length;
}

// On a decimal-comma desktop the system's separator is typed as well; "." still is, so that
// a number in the other format reaches entry and is refused there with its message.
TEST(KeyAllowed, PassesTheSystemsDecimalSeparator) {
    const struct {
        char16_t key, separator;
        int length;
        bool allowed;
    } cases[] = {
        {u',',     u',',     0, true },
        {u',',     u',',     5, true },
        {u',',     u',',     6, false},
        {u'.',     u',',     0, true },
        {u',',     u'.',     0, false},
        {u'\x66B', u'\x66B', 0, true }, // ARABIC DECIMAL SEPARATOR where the system uses it
        {u'\x66B', u'.',     0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tc::KeyAllowed(c.key, c.length, c.separator), c.allowed)
            << "key " << int(c.key) << " with separator " << int(c.separator) << " at length "
            << c.length;
}

TEST(KeyAllowed, TypingSequences) {
    EXPECT_EQ(Type(QStringLiteral("-12.50"), u"3"), QStringLiteral("-12.50"));
    EXPECT_EQ(Type(QStringLiteral("-12.50"), u"\b"), QStringLiteral("-12.5"));
    EXPECT_EQ(Type(QStringLiteral("-12.50"), u"\b3"), QStringLiteral("-12.53"));
    EXPECT_EQ(Type(QString(), u"1-.2-"), QStringLiteral("1-.2-"));
    EXPECT_EQ(Type(QString(), u"12345678"), QStringLiteral("123456"));
    EXPECT_EQ(Type(QString(), u"a 1\r2x"), QStringLiteral("12"));
}

TEST(KeyFilteredFields, ThirtyFiveFieldsUnderFiveHandlers) {
    std::map<KeyHandler, int> perHandler;
    std::map<tc::ControlId, int> perField;
    for (const auto &f : tc::kKeyFilteredFields) {
        ++perHandler[f.handler];
        ++perField[f.field];
    }
    EXPECT_EQ(perField.size(), 35u);
    const std::map<KeyHandler, int> expected = {
        {KeyHandler::Memo1KeyPress,  31},
        {KeyHandler::Memo4KeyPress,  1 },
        {KeyHandler::Memo5KeyPress,  1 },
        {KeyHandler::Memo8KeyPress,  1 },
        {KeyHandler::Memo10KeyPress, 1 }
    };
    EXPECT_EQ(perHandler, expected);

    // The set value Editor, a menu Display, the last-reply field, segment Editors.
    for (const tc::ControlId field :
         {tc::ControlId(EditorId::Sv), tc::ControlId(DisplayId::FirstMenu),
          tc::ControlId(DisplayId::LastReply), tc::ControlId(EditorId::S1),
          tc::ControlId(EditorId::T4), tc::ControlId(EditorId::O8)})
        EXPECT_EQ(tc::FindKeyFilteredField(field)->handler, KeyHandler::Memo1KeyPress)
            << field.index();
    EXPECT_EQ(tc::FindKeyFilteredField(EditorId::FourthMenu)->handler, KeyHandler::Memo10KeyPress);
    // Read-only fields, the segment Displays and the two spare fields take any key.
    for (DisplayId field :
         {DisplayId::Pv, DisplayId::Sv, DisplayId::S1, DisplayId::T1, DisplayId::O1, DisplayId::T4,
          DisplayId::O4, DisplayId::O8, DisplayId::RunGroup, DisplayId::RunSegment})
        EXPECT_EQ(tc::FindKeyFilteredField(field), nullptr) << int(field);
}

} // namespace
