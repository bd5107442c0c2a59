// The pictures and graphics the host keeps (host/pictures.h).
#include "host/pictures.h"

#include "host/control_widgets.h"
#include "host/substitute_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

// One picture's pixels and lock state. The memory behind pixels() is a DIB section on Windows and
// a vector elsewhere; in both, a row is exactly width words with no padding, so the pixel at (x,
// y) is word y * width + x.
struct Picture {
    int width = 0;
    int height = 0;
    int depth = 32;
#ifdef _WIN32
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr; // the DIB section's
#else
    // Sized once when the picture is made. A cairo surface and the descriptions handed out point
    // straight into it, so it must not be resized while a lock is held.
    std::vector<std::uint32_t> store;
    void* surface = nullptr; // while locked as cairo
    void* context = nullptr;
#endif
    // Descriptions handed out and not yet given back. Locks nest, and the cairo objects are
    // released when the count returns to zero.
    int locks = 0;
    bool reported = false; // left locked, and said so
    // Made on the first request for it and kept, so that a picture has one graphics.
    HostObject graphics = nullptr;

    std::uint32_t* pixels() {
#ifdef _WIN32
        return bits;
#else
        return store.data();
#endif
    }
};

// Names its picture by object, not by pointer: each drawing call looks the picture up again and
// finds null once that object has ended.
struct Graphics {
    HostObject picture = nullptr;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::uint32_t colour = 0xFF000000; // opaque black, premultiplied ARGB
};

// Under the host's lock; an entry is made anew with each picture or
// graphics object the host makes, so one of an object ended is never read
// for another.
std::map<HostObject, std::unique_ptr<Picture>>& pictures() {
    static std::map<HostObject, std::unique_ptr<Picture>> held;
    return held;
}

std::map<HostObject, Graphics>& graphics() {
    static std::map<HostObject, Graphics> held;
    return held;
}

// An object counts as a picture only if the host still has a record of it under that class and its
// pixels are kept here. The record has to be asked because an entry here can outlast its object.
// Call it with the host's lock held, and use the pointer only under that lock.
Picture* pictureOf(HostObject object) {
    const ObjectRecord* record = h().findObject(object);
    const auto found = pictures().find(object);
    return record != nullptr && record->className == "Picture" && found != pictures().end()
               ? found->second.get()
               : nullptr;
}

// The same double test as pictureOf. The pointer stays good when other graphics are added, since a
// map does not move its elements.
Graphics* graphicsOf(HostObject object) {
    const ObjectRecord* record = h().findObject(object);
    const auto found = graphics().find(object);
    return record != nullptr && record->className == "Graphics" && found != graphics().end()
               ? &found->second
               : nullptr;
}

// A new picture object of the size, transparent; null past what a picture
// may be.
HostObject newPictureObject(HostInteger width, HostInteger height) {
    // Bounding both sides first keeps the products below in range: 16384 * 16384 is 268435456
    // pixels, or 1 GiB at four bytes each.
    constexpr HostInteger kMost = 16384;
    if (width <= 0 || height <= 0 || width > kMost || height > kMost) {
        return nullptr;
    }
    auto picture = std::make_unique<Picture>();
    picture->width = static_cast<int>(width);
    picture->height = static_cast<int>(height);
#ifdef _WIN32
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture->width;
    info.bmiHeader.biHeight = -picture->height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    picture->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture->bitmap == nullptr || bits == nullptr) {
        return nullptr;
    }
    picture->bits = static_cast<std::uint32_t*>(bits);
    // A zero word is fully transparent in premultiplied form, so clearing the memory gives the
    // empty picture.
    std::memset(bits, 0, static_cast<std::size_t>(width * height) * 4);
#else
    picture->store.assign(static_cast<std::size_t>(width * height), 0);
#endif
    // The object is made only after the pixels exist, so a failed allocation leaves no picture
    // object without pixels.
    HostObject object = h().newObject("Picture", 0);
    // Replaces whatever an ended object of the same value left in the map.
    pictures()[object] = std::move(picture);
    return object;
}

} // namespace

HostObject makeHostPicture(int width, int height) {
    // The lock may be taken again by the thread that has it, so entry functions already holding it
    // can call this.
    const auto held = h().lock();
    HostObject picture = newPictureObject(width, height);
    if (picture != nullptr) {
        h().findObject(picture)->hostHolds = true;
    }
    return picture;
}

HostObject graphicsOfPicture(HostObject object) {
    const auto held = h().lock();
    Picture* picture = pictureOf(object);
    if (picture == nullptr) {
        return nullptr;
    }
    // The second test covers a graphics object that has ended since it was cached: a new one then
    // takes its place.
    if (picture->graphics == nullptr || graphicsOf(picture->graphics) == nullptr) {
        picture->graphics = h().newObject("Graphics", 0);
        h().findObject(picture->graphics)->hostHolds = true;
        // Only the picture is given; the origin starts at (0, 0) and the colour at opaque black
        // from the defaults.
        graphics()[picture->graphics] = Graphics{object};
    }
    return picture->graphics;
}

// Copies the pixels out under the lock, so the caller can read them afterwards without it. On
// false, the size and the vector are left as they were.
bool picturePixels(HostObject object, int& width, int& height, std::vector<std::uint32_t>& pixels) {
    const auto held = h().lock();
    Picture* picture = pictureOf(object);
    if (picture == nullptr) {
        return false;
    }
    width = picture->width;
    height = picture->height;
    pixels.assign(picture->pixels(), picture->pixels() + static_cast<std::size_t>(width) *
                                                             static_cast<std::size_t>(height));
    return true;
}

namespace {

// The record's layout on this target (REALpictureDescription).
struct PictureDescription {
    std::uint32_t pictureType;
    void* pictureData;
    std::int32_t width;
    std::int32_t height;
    std::int32_t depth;
    HostBool transparent;
};

// Picture types of the description.
[[maybe_unused]] constexpr std::uint32_t kWin32Bitmap = 7; // Windows only
constexpr std::uint32_t kCairoContext = 12;
constexpr std::uint32_t kD2DPBGRA = 14;
constexpr std::uint32_t kPremultipliedARGB = 16;

#ifndef _WIN32
// cairo, loaded when a picture is first locked in its native form.
struct Cairo {
    bool tried = false;
    void* (*surfaceForData)(unsigned char*, int, int, int, int) = nullptr;
    void* (*create)(void*) = nullptr;
    void (*destroy)(void*) = nullptr;
    void (*surfaceFlush)(void*) = nullptr;
    void (*surfaceDestroy)(void*) = nullptr;
};

// Tries the load once, even if it fails, so later calls cost nothing and get the same answer. The
// callers hold the host's lock, which also guards the tried flag.
Cairo& cairo() {
    static Cairo held;
    if (!held.tried) {
        held.tried = true;
        void* library = dlopen("libcairo.so.2", RTLD_NOW | RTLD_GLOBAL);
        // Casts the symbol to the type of the pointer it fills; without a library each pointer
        // becomes null instead of being looked up.
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                library != nullptr ? dlsym(library, name) : nullptr);
        };
        find(held.surfaceForData, "cairo_image_surface_create_for_data");
        find(held.create, "cairo_create");
        find(held.destroy, "cairo_destroy");
        find(held.surfaceFlush, "cairo_surface_flush");
        find(held.surfaceDestroy, "cairo_surface_destroy");
    }
    return held;
}
#endif

// Premultiplies a colour 0xAARRGGBB.
std::uint32_t premultiplied(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    const auto channel = [&](int shift) { return (((argb >> shift) & 0xFF) * a + 127) / 255; };
    return (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// Clips each point by itself, so callers may pass coordinates outside the picture. The colour
// replaces the pixel; nothing is blended.
void plot(Picture& picture, long x, long y, std::uint32_t colour) {
    if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) {
        picture.pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                         static_cast<std::size_t>(x)] = colour;
    }
}

// A one-pixel line from (x1, y1) to (x2, y2), both ends drawn.
void drawLine(Picture& picture, long x1, long y1, long x2, long y2, std::uint32_t colour) {
    const long dx = std::labs(x2 - x1);
    // Kept negative so that one error term serves both axes: a step in x adds dy, a step in y adds
    // dx.
    const long dy = -std::labs(y2 - y1);
    const long sx = x1 < x2 ? 1 : -1;
    const long sy = y1 < y2 ? 1 : -1;
    long error = dx + dy;
    // Bounds the work whatever the coordinates: at most 32771 points are stepped through, those
    // outside the picture included.
    for (long steps = 0; steps <= 2 * 16384 + 2; ++steps) {
        plot(picture, x1, y1, colour);
        if (x1 == x2 && y1 == y2) {
            break;
        }
        // Taken before either step, so both tests judge the same error. Both may pass, which makes
        // a diagonal step.
        const long twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x1 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

} // namespace

void reportPicturesLeftLocked() {
    const auto held = h().lock();
    for (auto& [object, picture] : pictures()) {
        // A picture whose object has ended is passed over, and the reported flag keeps a second
        // call from faulting the same picture again.
        if (picture->locks > 0 && !picture->reported && pictureOf(object) != nullptr) {
            picture->reported = true;
            h().fault(h().describe(object) + " was left locked: a lock of its description was "
                                             "not unlocked");
        }
    }
}

namespace entry {

HostObject newPicture(HostInteger width, HostInteger height, HostInteger depth) {
    const auto held = h().lock();
    h().enter("newPicture",
              std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(depth));
    if (h().nilResult("newPicture")) {
        return nullptr;
    }
    HostObject picture = newPictureObject(width, height);
    // The depth asked for is only recorded: the pixels are 32 bits whatever it says, and a
    // description reports 32. When no picture was made, the lookup gives null and this is skipped.
    if (Picture* made = pictureOf(picture)) {
        made->depth = static_cast<int>(depth);
    }
    return picture != nullptr ? h().handOver(picture) : nullptr;
}

// The buffer stays the caller's: its pixels are copied.
HostObject REALBuildPictureFromBuffer(std::uint32_t width, std::uint32_t height,
                                      std::int32_t pixelType, void* buffer,
                                      std::uint32_t rowBytes) {
    const auto held = h().lock();
    h().enter("REALBuildPictureFromBuffer", std::to_string(width) + ", " + std::to_string(height) +
                                                ", " + std::to_string(pixelType));
    if (h().nilResult("REALBuildPictureFromBuffer")) {
        return nullptr;
    }
    // Types 1 and 2 take three bytes a pixel, 3 and 4 take four; the 0 for other types makes the
    // check below refuse them.
    const int bytesPer = pixelType == 1 || pixelType == 2   ? 3
                         : pixelType == 3 || pixelType == 4 ? 4
                                                            : 0;
    // Rows may be longer than their pixels but not shorter. A picture 10 wide of type 1 needs 30
    // bytes a row: 32 is accepted, 28 is a fault.
    if (buffer == nullptr || bytesPer == 0 ||
        rowBytes < width * static_cast<std::uint32_t>(bytesPer)) {
        h().fault("REALBuildPictureFromBuffer given no buffer, pixel type " +
                  std::to_string(pixelType) + " or rows of " + std::to_string(rowBytes) +
                  " bytes, which cannot hold the picture");
        return nullptr;
    }
    HostObject object = newPictureObject(width, height);
    Picture* picture = pictureOf(object);
    if (picture == nullptr) {
        return nullptr;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Source rows advance by rowBytes, which skips padding at their ends, while the
            // picture's own rows are packed.
            const unsigned char* p =
                bytes + y * rowBytes + x * static_cast<std::uint32_t>(bytesPer);
            std::uint32_t r = 0, g = 0, b = 0;
            switch (pixelType) {
            case 1:
                r = p[0];
                g = p[1];
                b = p[2];
                break;
            case 2:
                b = p[0];
                g = p[1];
                r = p[2];
                break;
            // The first of the four bytes is not read here; type 4, the default below, leaves out
            // the last one.
            case 3:
                r = p[1];
                g = p[2];
                b = p[3];
                break;
            default:
                b = p[0];
                g = p[1];
                r = p[2];
                break;
            }
            // Alpha is set to 255, and an opaque colour is the same premultiplied or not, so no
            // scaling is needed.
            picture->pixels()[y * width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return h().handOver(object);
}

// From a description of raw pixels (types 14 and 16); its pixels are copied,
// and with passOwnership the caller's buffer is left as it is too (the host
// cannot know how to free it).
HostObject REALBuildPictureFromPictureDescription(void* description, HostBool) {
    const auto held = h().lock();
    h().enter("REALBuildPictureFromPictureDescription", "");
    if (h().nilResult("REALBuildPictureFromPictureDescription")) {
        return nullptr;
    }
    const auto* d = static_cast<const PictureDescription*>(description);
    if (d == nullptr || (d->pictureType != kD2DPBGRA && d->pictureType != kPremultipliedARGB) ||
        d->pictureData == nullptr) {
        return nullptr;
    }
    // The size is checked in here, so a zero, negative or too large one returns null before
    // anything is copied.
    HostObject object = newPictureObject(d->width, d->height);
    Picture* picture = pictureOf(object);
    if (picture == nullptr) {
        return nullptr;
    }
    // The description carries no row length, so its rows must follow each other without padding,
    // width * 4 bytes apart.
    std::memcpy(picture->pixels(), d->pictureData,
                static_cast<std::size_t>(picture->width) *
                    static_cast<std::size_t>(picture->height) * 4);
    return h().handOver(object);
}

namespace {

// The shared part of both lock calls, to be called with the host's lock held. No wanted type means
// the platform's native one: a bitmap handle on Windows, a cairo context elsewhere. On false,
// neither the description nor the lock count has changed, so there is nothing to unlock.
bool describe(const char* name, HostObject object, void* out, std::optional<std::uint32_t> wanted) {
    h().enter(name, h().describe(object) + (wanted ? ", " + std::to_string(*wanted) : ""));
    h().checkUse(name, object);
    Picture* picture = pictureOf(object);
    auto* d = static_cast<PictureDescription*>(out);
    if (picture == nullptr || d == nullptr) {
        if (picture == nullptr) {
            h().fault(std::string(name) + " of an object that is no picture",
                      Misuse::UnknownHandle);
        }
        return false;
    }
#ifdef _WIN32
    const std::uint32_t type = wanted.value_or(kWin32Bitmap);
    if (type != kWin32Bitmap && type != kD2DPBGRA) {
        return false;
    }
    void* data = type == kWin32Bitmap ? static_cast<void*>(picture->bitmap) : picture->bits;
#else
    const std::uint32_t type = wanted.value_or(kCairoContext);
    void* data = nullptr;
    if (type == kCairoContext) {
        Cairo& c = cairo();
        // Without these two functions a cairo lock is refused, while the raw pixel types still
        // work.
        if (c.surfaceForData == nullptr || c.create == nullptr) {
            return false;
        }
        // Nested cairo locks share one context, made by the first of them and kept until the last
        // lock of any type is released.
        if (picture->context == nullptr) {
            constexpr int kArgb32 = 0;
            // The surface uses the picture's own pixels as its memory, so what is drawn through
            // the context needs no copying back. The last argument is the row length in bytes.
            picture->surface =
                c.surfaceForData(reinterpret_cast<unsigned char*>(picture->pixels()), kArgb32,
                                 picture->width, picture->height, picture->width * 4);
            picture->context = c.create(picture->surface);
        }
        data = picture->context;
    } else if (type == kPremultipliedARGB || type == kD2DPBGRA) {
        data = picture->pixels();
    } else {
        return false;
    }
#endif
    *d = PictureDescription{type, data, picture->width, picture->height, 32, 1};
    // Counted only on success; each successful lock needs one unlock.
    ++picture->locks;
    return true;
}

} // namespace

// Passes on no result: when the lock fails, the caller's description is simply left unchanged.
void lockPictureDescription(HostObject picture, void* description) {
    const auto held = h().lock();
    describe("lockPictureDescription", picture, description, std::nullopt);
}

HostBool REALLockPictureDescription(HostObject picture, void* description, std::uint32_t type) {
    const auto held = h().lock();
    return describe("REALLockPictureDescription", picture, description, type) ? 1 : 0;
}

void unlockPictureDescription(HostObject object) {
    const auto held = h().lock();
    h().enter("unlockPictureDescription", h().describe(object));
    h().checkUse("unlockPictureDescription", object);
    Picture* picture = pictureOf(object);
    if (picture == nullptr) {
        return;
    }
    // Stops the count from going below zero, which would make later locks and unlocks disagree.
    if (picture->locks == 0) {
        h().fault("unlockPictureDescription of " + h().describe(object) + ", which is not locked");
        return;
    }
    // Only the last unlock releases the cairo objects, since an earlier description may still
    // carry the same context.
    if (--picture->locks == 0) {
#ifndef _WIN32
        if (picture->context != nullptr) {
            Cairo& c = cairo();
            // Flushing first writes any drawing cairo still holds back into the pixels, before the
            // context and surface go.
            c.surfaceFlush(picture->surface);
            c.destroy(picture->context);
            c.surfaceDestroy(picture->surface);
            // Cleared so that the next cairo lock makes a new pair instead of handing out a
            // destroyed context.
            picture->context = picture->surface = nullptr;
        }
#endif
    }
}

HostObject pluginPictureGraphicsGetter(HostObject picture) {
    const auto held = h().lock();
    h().enter("pluginPictureGraphicsGetter", h().describe(picture));
    h().checkUse("pluginPictureGraphicsGetter", picture);
    return graphicsOfPicture(picture);
}

void REALGetGraphicsOrigin(HostObject object, std::int32_t* x, std::int32_t* y) {
    const auto held = h().lock();
    h().enter("REALGetGraphicsOrigin", h().describe(object));
    h().checkUse("REALGetGraphicsOrigin", object);
    const Graphics* g = graphicsOf(object);
    // Either pointer may be null, and an object that is no graphics reads as origin (0, 0).
    if (x != nullptr) {
        *x = g != nullptr ? g->originX : 0;
    }
    if (y != nullptr) {
        *y = g != nullptr ? g->originY : 0;
    }
}

void REALSetGraphicsOrigin(HostObject object, std::int32_t x, std::int32_t y) {
    const auto held = h().lock();
    h().enter("REALSetGraphicsOrigin", h().describe(object));
    h().checkUse("REALSetGraphicsOrigin", object);
    if (Graphics* g = graphicsOf(object)) {
        g->originX = x;
        g->originY = y;
    }
}

void RuntimeGraphicsDrawLine(HostObject object, double x1, double y1, double x2, double y2) {
    const auto held = h().lock();
    h().enter("RuntimeGraphicsDrawLine", h().describe(object));
    h().checkUse("RuntimeGraphicsDrawLine", object);
    Graphics* g = graphicsOf(object);
    Picture* picture = g != nullptr ? pictureOf(g->picture) : nullptr;
    // Refuses infinities, NaN and values of a million or more, so std::lround gets only numbers
    // that fit its result.
    const auto in = [](double v) { return std::isfinite(v) && std::fabs(v) < 1e6; };
    if (picture == nullptr || !in(x1) || !in(y1) || !in(x2) || !in(y2)) {
        return;
    }
    // Each end is rounded first and then shifted: with an origin of 10, an x of 2.5 rounds to 3
    // and is drawn at 13.
    drawLine(*picture, std::lround(x1) + g->originX, std::lround(y1) + g->originY,
             std::lround(x2) + g->originX, std::lround(y2) + g->originY, premultiplied(g->colour));
}

// A graphics for drawing into the control outside its paint slot: one over
// a picture of the control's size, the host's.
HostObject REALGetControlGraphics(HostObject instance) {
    const auto held = h().lock();
    h().enter("REALGetControlGraphics", h().describe(instance));
    h().checkUse("REALGetControlGraphics", instance);
    const std::optional<ControlState> state = controlState(instance);
    if (!state) {
        return nullptr;
    }
    // Each call makes a new picture, so what was drawn through an earlier graphics is not in it. A
    // control with no width or height gets no picture, and the null passes through
    // graphicsOfPicture to the caller.
    HostObject picture = makeHostPicture(state->bounds.right - state->bounds.left,
                                         state->bounds.bottom - state->bounds.top);
    return graphicsOfPicture(picture);
}

} // namespace entry

} // namespace zqvhost
