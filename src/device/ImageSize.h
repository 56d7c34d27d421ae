#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** The smallest and the largest image a boot-loader takes: one block, and 124 blocks less one byte
    (63488 = 124 x 512 is refused). */
inline constexpr int kMinImageSize = 512;
inline constexpr int kMaxImageSize = 63487;

constexpr bool isFlashableImageSize (juce::int64 size) noexcept
{
    return size >= kMinImageSize && size <= kMaxImageSize;
}

} // namespace zentor
