/*
 * Gives a control a picture of its own size to paint into and writes the result as a PNG file. The
 * constructor makes the picture and the graphics that draws on it, the control's redraw slot
 * paints, and write() reads the pixels back and passes them to writePng(). On Windows the PNG is
 * put together here with zlib; elsewhere cairo, loaded at run time, writes it. Both report failure
 * as a text and success as an empty one.
 */
#include "tools/zqvhost/run/painted_picture.h"

#include "host/control_widgets.h"
#include "host/pictures.h"
#include "host/substitute_host.h"

#ifdef _WIN32
#include <zlib.h>

#include <cstdio>
#include <memory>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <optional>
#include <type_traits>

namespace zqvhost {

PaintedPicture::PaintedPicture(HostObject instance, bool wanted) {
    // Without a wanted picture or an instance nothing is made, and the destructor has nothing to
    // let go.
    if (!wanted || instance == nullptr) {
        return;
    }
    // A control without a state, or with empty bounds, still gets a picture of at least 1 by 1.
    int width = 1;
    int height = 1;
    if (const std::optional<ControlState> state = controlState(instance)) {
        width = std::max(1, state->bounds.right - state->bounds.left);
        height = std::max(1, state->bounds.bottom - state->bounds.top);
    }
    picture_ = makeHostPicture(width, height);
    graphics_ = graphicsOfPicture(picture_);
    // The control's bounds moved to the origin, height before width: left 10, top 20, right 110,
    // bottom 70 give {0, 0, 50, 100}.
    bounds_ =
        ControlRect{0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)};
}

PaintedPicture::~PaintedPicture() {
    // The graphics was made from the picture, so it goes first.
    if (graphics_ != nullptr) {
        host().destroy(graphics_);
    }
    if (picture_ != nullptr) {
        host().destroy(picture_);
    }
}

std::string PaintedPicture::write(const std::string& path) const {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    if (!picturePixels(picture_, width, height, pixels)) {
        return "no picture was painted for " + path;
    }
    return writePng(path, width, height, pixels);
}

bool paintsSnapshot(const MemberHolder& holder, const MemberRef& member) {
    // For other kinds the index is a place in a method or property table and could equal a slot
    // number by chance.
    if (member.kind != MemberKind::Behaviour) {
        return false;
    }
    constexpr auto kRects = static_cast<std::size_t>(BehaviourSlot::redrawWithRects);
    const bool hasRects = kRects < holder.behaviour.size() && holder.behaviour[kRects] != nullptr;
    // One slot at most counts for a control: redrawWithRects where it has code, and plain redraw
    // only where it has not.
    return member.index == kRects ||
           (!hasRects && member.index == static_cast<std::size_t>(BehaviourSlot::redraw));
}

#ifdef _WIN32

namespace {

// PNG stores its numbers with the highest byte first: 258 becomes 00 00 01 02.
void bigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length. The type must have four characters.
void chunk(std::string& out, const char* type, const std::string& data) {
    bigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    bigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                    static_cast<uInt>(body.size()))));
}

} // namespace

std::string writePng(const std::string& path, int width, int height,
                     const std::vector<std::uint32_t>& pixels) {
    // Each row: filter type 0, then R, G, B, A, alpha no longer multiplied in.
    std::string raw;
    // One filter byte and four bytes a pixel: a picture 2 wide and 3 high takes 3 * 9 = 27 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 4 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p =
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
            const std::uint32_t a = p >> 24;
            for (int shift : {16, 8, 0}) {
                const std::uint32_t c = (p >> shift) & 0xFF;
                // Adding a / 2 rounds to the nearest: a colour of 64 at alpha 128 gives (16320 +
                // 64) / 128 = 128. Alpha 0 would divide by zero and has no colour, so it writes 0;
                // the cap holds a colour larger than its alpha to one byte.
                raw += static_cast<char>(
                    a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
            }
            raw += static_cast<char>(a);
        }
    }
    // Holds the room available going in and the bytes used coming out, hence the resize after the
    // call.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return "cannot compress the picture for " + path;
    }
    packed.resize(packedSize);
    std::string header;
    bigEndian(header, static_cast<std::uint32_t>(width));
    bigEndian(header, static_cast<std::uint32_t>(height));
    // The length is given because the text has zero bytes, at the first of which a string made
    // from the pointer alone would end.
    header +=
        std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    std::string file("\x89PNG\r\n\x1a\n", 8);
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", "");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                              std::fclose);
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) {
        return "cannot write " + path;
    }
    return {};
}

#else

std::string writePng(const std::string& path, int width, int height,
                     const std::vector<std::uint32_t>& pixels) {
    // Loaded at the first call and kept for the process; a failed load is kept too, and each later
    // call then returns the message below.
    static void* library = dlopen("libcairo.so.2", RTLD_NOW | RTLD_GLOBAL);
    const auto find = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            library != nullptr ? dlsym(library, name) : nullptr);
        return function != nullptr;
    };
    void* (*surfaceForData)(unsigned char*, int, int, int, int) = nullptr;
    int (*writeToPng)(void*, const char*) = nullptr;
    void (*surfaceDestroy)(void*) = nullptr;
    if (!find(surfaceForData, "cairo_image_surface_create_for_data") ||
        !find(writeToPng, "cairo_surface_write_to_png") ||
        !find(surfaceDestroy, "cairo_surface_destroy")) {
        return "cannot write " + path +
               ": zqvhost writes snapshots through libcairo.so.2, which "
               "is not there";
    }
    // cairo takes a pointer it may write through and does not copy the pixels, so this copy must
    // outlive the surface. The alpha stays multiplied in, as cairo's ARGB32 format expects.
    std::vector<std::uint32_t> copy = pixels;
    constexpr int kArgb32 = 0;
    void* surface = surfaceForData(reinterpret_cast<unsigned char*>(copy.data()), kArgb32, width,
                                   height, width * 4);
    // cairo returns an error surface rather than null when it cannot make one, and writing that
    // gives a status other than 0.
    const int status = writeToPng(surface, path.c_str());
    surfaceDestroy(surface);
    return status == 0 ? std::string() : "cannot write " + path;
}

#endif

} // namespace zqvhost
