/*
 * Turns publishing settings into the text of the settings file and back, and then feeds the parser
 * short files, good and bad. The round trip starts from values that are awkward to store and
 * compares both the settings and the text written a second time. The table of files pairs each
 * text with the reason expected in the error, and a refused file must leave the caller's settings
 * as they were. All of it works on strings in memory, so no file is touched.
 */
#include "publish/publish_settings.h"

#include <gtest/gtest.h>

// The settings file as text: what QSettings writes reads back the same, and a file edited by
// hand or copied from elsewhere is taken whole or refused with its reason.
TEST(PublishSettingsFile, ReadsBackWhatItWritesAndRefusesABadFileWhole) {
    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("broker.plant");
    s.port = 8883;
    // Comma, semicolon, quotes, equals sign and backslash all have a meaning in an INI file;
    // unless they are escaped, the password comes back cut or split.
    s.password = QStringLiteral("a,b;\"c\" =d\\");
    // A character outside Latin-1 and a space test the encoding of the text.
    s.prefix = QStringLiteral("plant/线 3");
    s.tls = true;
    s.commands = true;
    s.commandBudget = 3;
    s.onChange = true;
    s.deadband = 0.25;
    s.maxIntervalMs = 30000;
    s.certFile = QStringLiteral("/etc/panel/client.pem");
    s.parameters = true;
    s.valueTopics = true;
    const QByteArray text = tc::PublishSettingsText(s);
    EXPECT_TRUE(text.startsWith("[publish]\n")) << text.toStdString();
    tc::PublishSettings back;
    QString error;
    ASSERT_TRUE(tc::ParsePublishSettings(text, back, &error)) << error.toStdString();
    EXPECT_EQ(back, s);
    // Writing what was read gives the same bytes, so loading and saving does not alter the file.
    EXPECT_EQ(tc::PublishSettingsText(back), text);

    // The reason is only a part of the message, mostly the key at fault, so the wording around it
    // may change.
    struct Case {
        const char *text;
        const char *reason; // "" when accepted
    };
    // Port 70000 lies above 65535, and "18 83" or "0x75B" is no plain decimal number. QSettings
    // reads an unquoted comma as a list, which is why "a, b" is no host. An empty file is fine,
    // but enabling without a host is refused.
    const Case cases[] = {
        {"",                                                                        ""                           },
        {"[publish]\nport=1884\n",                                                  ""                           },
        {"[publish]\nport=70000\n",                                                 "publish/port"               },
        {"[publish]\nport=18 83\n",                                                 "publish/port"               },
        {"[publish]\nport=0x75B\n",                                                 "publish/port"               },
        {"[publish]\nenabled=yes\n",                                                "publish/enabled"            },
        {"[publish]\nhots=broker\n",                                                "未知项：publish/hots"   },
        {"[general]\nhost=broker\n",                                                "未知项"                  },
        {"[publish]\nhost=a, b\n",                                                  "publish/host"               },
        {"[publish]\nenabled=true\nhost=\n",                                        "没有代理服务器地址"},
        {"[publish]\ncommand_budget=0\n",                                           "publish/command_budget"     },
        {"[publish]\nmax_interval_ms=10\n",                                         "publish/max_interval_ms"    },
        {"[publish]\ndeadband=-1\n",                                                "publish/deadband"           },
        {"[publish]\non_change=1\n",                                                "publish/on_change"          },
        {"[publish]\nparameters=true\nprogram=false\nvalue_topics=true\n",          ""                           },
        {"[publish]\nprogram=on\n",                                                 "publish/program"            },
        {"[publish]\nvalue_topics=\n",                                              "publish/value_topics"       },
        {"[publish]\nvalue_topics_left\\706c616e74=true\n",                         ""                           },
 // What the panel keeps about itself beside the settings is no unknown key.
        {"[publish]\ninstallation_id=4f2a9c\nretained_stations\\706c616e74=1, 2\n", ""                           },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from the filled settings of above, so that a parser which resets or half fills
        // its target before refusing is caught below.
        tc::PublishSettings out = s;
        error.clear();
        const bool ok = tc::ParsePublishSettings(c.text, out, &error);
        // Success is expected exactly when the row gives no reason.
        EXPECT_EQ(ok, *c.reason == '\0') << error.toStdString();
        if (ok)
            continue;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        // Nothing may be taken over from a refused file, not even the lines before the bad one.
        EXPECT_EQ(out, s);
    }
}
