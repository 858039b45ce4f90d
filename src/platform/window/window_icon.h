// The window icon: "icon.png" decoded into the data of the _NET_WM_ICON property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The PNG decoder the icon goes through: the image layer's, installed at start-up (null: no
// icon). Answers a new block of width x height pixels (bytes red, green, blue, alpha) that the
// caller frees with MEMORY_FREE, or null.
using WindowIconDecoder = uint32_t* (*)(const uint8_t* data, size_t size, int* width, int* height);
extern WindowIconDecoder g_WindowIconDecoder;

// Decodes a PNG held in memory into {width, height, width x height ARGB pixels}: the words of
// a format-32 property, which Xlib takes as C longs. Empty when the data is not a usable PNG.
std::vector<unsigned long> WindowIcon_FromPng(const unsigned char* data, size_t size);

// Reads "icon.png" from the bundle; empty when the file is missing or unusable.
std::vector<unsigned long> WindowIcon_LoadBundleIcon();
