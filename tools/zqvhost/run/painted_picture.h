// The picture a control's paint slot draws into: a picture of the control's
// size that the host makes and holds, its graphics handed to the slot, and
// written as a PNG file on request (--snapshot), so that an author can look
// at what the control drew.
#pragma once

#include "platform/control_records.h"
#include "platform/interface.h"
#include "tools/zqvhost/run/member_catalogue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zqvhost {

class PaintedPicture {
  public:
    // Makes the picture when `wanted` and there is an instance.
    PaintedPicture(HostObject instance, bool wanted);
    ~PaintedPicture();
    PaintedPicture(const PaintedPicture&) = delete;
    PaintedPicture& operator=(const PaintedPicture&) = delete;

    HostObject graphics() const { return graphics_; }
    // The whole control, in the picture's coordinates.
    ControlRect bounds() const { return bounds_; }
    // Writes the picture to `path` as a PNG; empty, or why it could not.
    std::string write(const std::string& path) const;

  private:
    HostObject picture_ = nullptr;
    HostObject graphics_ = nullptr;
    ControlRect bounds_{};
};

// Whether the member is the paint slot the framework calls on screen: the
// one with rectangles when the control has it, else the plain one.
bool paintsSnapshot(const MemberHolder& holder, const MemberRef& member);

// Writes premultiplied ARGB pixels (top row first) to `path` as an RGBA
// PNG: through cairo on Linux, through zlib on Windows (no cairo there);
// empty, or why it could not.
std::string writePng(const std::string& path, int width, int height,
                     const std::vector<std::uint32_t>& pixels);

} // namespace zqvhost
