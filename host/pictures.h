// Pictures and their graphics as the host keeps them: a Picture's pixels in
// the platform's native form, 32 bits a pixel, premultiplied alpha, B, G, R,
// A in memory (a cairo ARGB32 image's layout on Linux; a top-down 32-bit DIB
// section's bits on Windows), top row first; a Graphics draws into its
// picture's pixels, shifted by its origin.
#pragma once

#include "platform/interface.h"

#include <cstdint>
#include <vector>

namespace zqvhost {

// A picture the host makes and holds, of the size given, transparent.
HostObject makeHostPicture(int width, int height);

// The graphics of a picture (one a picture, the host's), or null for an
// object that is no picture.
HostObject graphicsOfPicture(HostObject picture);

// A picture's pixels (premultiplied ARGB, one word each, top row first) and
// its size; false for an object that is no picture.
bool picturePixels(HostObject picture, int& width, int& height, std::vector<std::uint32_t>& pixels);

// Faults each picture left locked (a lockPictureDescription or
// REALLockPictureDescription not unlocked), once.
void reportPicturesLeftLocked();

} // namespace zqvhost
