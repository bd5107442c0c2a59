// The entry points of pictures, graphics and the services a desktop host
// gives a control's window, as this headless host answers them: the
// neutral result a plug-in's glue gives when a host lacks them (nil, 0,
// false, nothing done), each call recorded.
#include "host/substitute_host.h"

#include <string>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

void entered(const char* name, HostObject handle) {
    h().enter(name, h().describe(handle));
    h().checkUse(name, handle);
}

} // namespace

namespace entry {

#define ZQV_NEUTRAL(R, name, value, params, first)                                                 \
    R name params {                                                                                \
        const auto held = h().lock();                                                              \
        entered(#name, first);                                                                     \
        return value;                                                                              \
    }
#define ZQV_NOTHING(name, params, first)                                                           \
    void name params {                                                                             \
        const auto held = h().lock();                                                              \
        entered(#name, first);                                                                     \
    }

// Pictures.
ZQV_NOTHING(REALPictureClearCache, (HostObject picture), picture)
ZQV_NEUTRAL(HostObject, REALGetPictureMask, nullptr, (HostObject picture, HostBool /*make*/),
            picture)
// The glue's own answer without a host: 2, a bitmap picture's type.
ZQV_NEUTRAL(HostInteger, PluginPictureGetType, 2, (HostObject picture), picture)

// Graphics.
ZQV_NOTHING(RuntimeGraphicsDrawString,
            (HostObject graphics, HostString /*text*/, double /*x*/, double /*y*/, double /*wrap*/),
            graphics)
ZQV_NEUTRAL(double, RuntimeGraphicsStringWidth, 0, (HostObject graphics, HostString /*text*/),
            graphics)
ZQV_NEUTRAL(double, RuntimeGraphicsStringHeight, 0,
            (HostObject graphics, HostString /*text*/, double /*wrap*/), graphics)
ZQV_NEUTRAL(double, RuntimeGraphicsTextHeight, 0, (HostObject graphics), graphics)
ZQV_NEUTRAL(double, RuntimeGraphicsTextAscent, 0, (HostObject graphics), graphics)
ZQV_NOTHING(REALGetGraphicsFontStyle, (HostObject graphics, void* /*style*/), graphics)
ZQV_NOTHING(REALSetGraphicsStyle, (HostObject graphics, void* /*style*/), graphics)
ZQV_NEUTRAL(void*, REALGraphicsDC, nullptr, (HostObject graphics), graphics)

// A control's window services.
ZQV_NEUTRAL(HostObject, REALGetControlParent, nullptr, (HostObject control), control)
ZQV_NEUTRAL(HostString, REALGetControlName, nullptr, (HostObject control), control)

#if defined(_WIN32)
ZQV_NEUTRAL(HostObject, REALBuildPictureFromDIB, nullptr, (void* /*dib*/, HostBool /*owned*/),
            nullptr)
ZQV_NOTHING(drawPicturePrimitive,
            (void* /*dc*/, HostObject picture, const ControlRect* /*bounds*/, int /*mask*/),
            picture)
ZQV_NOTHING(REALGraphicsReleaseDC, (HostObject graphics), graphics)
ZQV_NEUTRAL(HostObject, REALGetControlGraphicsWithDC, nullptr, (HostObject control, void* /*dc*/),
            control)
#else
ZQV_NOTHING(REALDrawPicturePrimitive,
            (HostObject graphics, HostObject /*picture*/, const ControlRect* /*bounds*/,
             int /*mask*/),
            graphics)
ZQV_NEUTRAL(void*, REALGraphicsGdkDrawable, nullptr, (HostObject graphics), graphics)
#endif

#undef ZQV_NEUTRAL
#undef ZQV_NOTHING

} // namespace entry

} // namespace zqvhost
