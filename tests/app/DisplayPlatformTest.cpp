#include "app/DisplayPlatform.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <optional>

namespace {

// Sets or unsets an environment variable for one scope and puts the old value back after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<QByteArray> value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

} // namespace

TEST(DisplayPlatform, WaylandSessionsStartOnXWaylandUnlessTheUserChose)
{
    struct Case {
        const char* name;
        DisplayEnvironment environment;
        QByteArray expected;
    };
    const Case cases[] = {
        {"plain X11 session", {"", "x11", ""}, ""},
        {"no session information at all", {"", "", ""}, ""},
        {"Wayland socket named", {"wayland-0", "", ""}, "xcb"},
        {"Wayland socket and session type", {"wayland-1", "wayland", ""}, "xcb"},
        {"session type only, socket left to its default", {"", "wayland", ""}, "xcb"},
        {"session type in capitals", {"", "Wayland", ""}, "xcb"},
        {"user chose Wayland", {"wayland-0", "wayland", "wayland"}, ""},
        {"user chose a fallback list", {"wayland-0", "", "wayland;xcb"}, ""},
        {"user chose offscreen on X11", {"", "x11", "offscreen"}, ""},
        {"blank choice counts as none", {"wayland-0", "", "  "}, "xcb"},
        {"blank socket name on X11", {" ", "x11", ""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForcedQtPlatform(c.environment), c.expected) << c.name;
}

TEST(DisplayPlatform, SetsThePlatformInTheProcessEnvironmentOnlyWhenForced)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> waylandDisplay;
        std::optional<QByteArray> sessionType;
        std::optional<QByteArray> qpaPlatform;
        QByteArray returned;
        std::optional<QByteArray> platformAfter;
    };
    const Case cases[] = {
        {"Wayland without a choice", "wayland-0", "wayland", std::nullopt, "xcb", "xcb"},
        {"Wayland with the user's choice", "wayland-0", "wayland", "wayland", "", "wayland"},
        {"X11 leaves the variable unset", std::nullopt, "x11", std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const ScopedVariable wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        const ScopedVariable session("XDG_SESSION_TYPE", c.sessionType);
        const ScopedVariable platform("QT_QPA_PLATFORM", c.qpaPlatform);
        EXPECT_EQ(PreferX11Platform(), c.returned) << c.name;
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), c.platformAfter.has_value()) << c.name;
        if (c.platformAfter) {
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), *c.platformAfter) << c.name;
        }
    }
}
