#!/usr/bin/env python3
"""Checks that a Windows executable made by the installer build carries our icon and a version
block with the product's version.

Usage: windows_resources_check.py <file.exe> <icon.ico> <version>

The icon check looks for each image of icon.ico, byte for byte, in the file: the resource
compiler copies them unchanged, and another icon would not contain them. The version check reads
the fixed version block (found by its signature) and the product's name and version strings.
"""

import struct
import sys


def ico_images(path):
    data = open(path, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for entry in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * entry + 8)
        images.append(data[offset:offset + size])
    return images


def utf16(text):
    return text.encode("utf-16-le") + b"\0\0"


def check(exe_path, ico_path, version):
    data = open(exe_path, "rb").read()
    problems = []

    for number, image in enumerate(ico_images(ico_path)):
        if image not in data:
            problems.append("icon image %d of %s is not in the file" % (number, ico_path))

    signature = data.find(struct.pack("<I", 0xFEEF04BD))
    if signature < 0:
        problems.append("no version block")
    else:
        product_ms, product_ls = struct.unpack_from("<II", data, signature + 16)
        found = (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)
        expected = tuple(int(part) for part in version.split(".")) + (0,)
        if found != expected:
            problems.append("product version %s, expected %s" % (found, expected))
    for key, value in (("ProductName", "Vireon"), ("ProductVersion", version)):
        if utf16(key) not in data or utf16(value) not in data:
            problems.append("no version string %s = %s" % (key, value))
    return problems


def main():
    exe_path, ico_path, version = sys.argv[1:4]
    problems = check(exe_path, ico_path, version)
    for problem in problems:
        print("FAIL: %s: %s" % (exe_path, problem))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
