#!/usr/bin/env python3
"""Reads the built Windows executable and checks its image header and its resources.

Usage: pe_image_test.py <vireon.exe> <icon.ico> [unittest options]

Standard library only: the reader below follows the PE/COFF layout directly, so the check does
not depend on the cross tools that produced the file.
"""

import struct
import sys
import unittest
import zlib

EXE_PATH = ""
ICO_PATH = ""

PRODUCT_NAME = "Vireon"
VERSION = "1.0.0"
FIXED_VERSION = (1, 0, 0, 0)
LANG_EN_US = 1033

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP_ID = 32512
ICON_SIZES = [32, 16, 24, 48, 64, 256]

MANIFEST = (
    b' <assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">'
    b" <dependency> <dependentAssembly>"
    b' <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls"'
    b' version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df"'
    b' language="*" />'
    b" </dependentAssembly> </dependency> </assembly> "
)

# DLLs every Windows system has; anything else would have to ship beside the program.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "version.dll", "ws2_32.dll", "dwmapi.dll", "shcore.dll", "crypt32.dll", "userenv.dll",
}


class PeImage:
    """The parts of a PE32+ file this check needs: headers, sections, resources, imports."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no DOS header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, sections, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        if self.magic != 0x20B:
            raise ValueError("not a PE32+ optional header: 0x%x" % self.magic)
        self.image_base = struct.unpack_from("<Q", data, opt + 24)[0]
        (self.os_major, self.os_minor, _, _, self.subsystem_major,
         self.subsystem_minor) = struct.unpack_from("<6H", data, opt + 40)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        (self.stack_reserve, self.stack_commit, self.heap_reserve,
         self.heap_commit) = struct.unpack_from("<4Q", data, opt + 72)
        directory_count = struct.unpack_from("<I", data, opt + 108)[0]
        self.directories = [struct.unpack_from("<II", data, opt + 112 + 8 * i)
                            for i in range(directory_count)]
        self.sections = []
        table = opt + optional_size
        for i in range(sections):
            name, vsize, rva, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0"), rva, max(vsize, raw_size), raw_ptr))

    def offset(self, rva):
        for _, start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA 0x%x is in no section" % rva)

    def read(self, rva, size):
        start = self.offset(rva)
        return self.data[start:start + size]

    def resources(self):
        """{type: {name: {language: bytes}}}, keeping each directory's order."""
        rva, _ = self.directories[2]
        base = self.offset(rva)

        def entries(table):
            named, numbered = struct.unpack_from("<HH", self.data, base + table + 12)
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, base + table + 16 + 8 * i)
                if ident & 0x80000000:
                    raise ValueError("named resource entry; every name here is numeric")
                yield ident, target

        tree = {}
        for rtype, type_dir in entries(0):
            names = tree.setdefault(rtype, {})
            for name, name_dir in entries(type_dir & 0x7FFFFFFF):
                langs = names.setdefault(name, {})
                for lang, leaf in entries(name_dir & 0x7FFFFFFF):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    langs[lang] = self.read(data_rva, size)
        return tree

    def imported_dlls(self):
        return list(self.imports())

    def imports(self):
        """{dll name: [function names]} (ordinal-only imports as "#<n>")."""
        rva, size = self.directories[1]
        if not size:
            return {}
        found = {}
        pos = self.offset(rva)
        while True:
            descriptor = struct.unpack_from("<5I", self.data, pos)
            if not any(descriptor):
                return found
            name_at = self.offset(descriptor[3])
            dll = self.data[name_at:self.data.index(b"\0", name_at)].decode().lower()
            functions = found.setdefault(dll, [])
            thunk = self.offset(descriptor[0] or descriptor[4])
            while True:
                (entry,) = struct.unpack_from("<Q", self.data, thunk)
                if not entry:
                    break
                if entry >> 63:
                    functions.append("#%d" % (entry & 0xFFFF))
                else:
                    at = self.offset(entry & 0x7FFFFFFF) + 2
                    functions.append(self.data[at:self.data.index(b"\0", at)].decode())
                thunk += 8
            pos += 20


def read_ico(path):
    """The .ico's images in file order: (width byte, height byte, png bytes)."""
    data = open(path, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        width, height, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width, height, data[offset:offset + size]))
    return images


def png_chunks(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, chunks = 8, []
    while pos < len(png):
        length, kind = struct.unpack_from(">I4s", png, pos)
        body = png[pos + 8:pos + 8 + length]
        crc = struct.unpack_from(">I", png, pos + 8 + length)[0]
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in %s" % kind)
        chunks.append((kind.decode(), body))
        pos += 12 + length
    return chunks


def version_node(data, pos):
    """One VS_VERSIONINFO-style node: (key, value bytes, children, length, value length, type)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, pos)
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_size]
    children, child = [], (value_at + value_size + 3) & ~3
    while child < pos + length:
        node = version_node(data, child)
        children.append(node)
        child = (child + node[3] + 3) & ~3
    return key, value, children, length, value_length, kind


class ImageHeader(unittest.TestCase):
    def test_x86_64_gui_image(self):
        self.assertEqual(image.machine, 0x8664)
        self.assertEqual(image.magic, 0x20B)
        self.assertEqual(image.image_base, 0x140000000)
        self.assertTrue(image.characteristics & 0x0002, "executable image")
        self.assertTrue(image.characteristics & 0x0020, "large-address aware")
        self.assertFalse(image.characteristics & 0x2000, "a program, not a DLL")
        self.assertEqual(image.subsystem, 2)
        self.assertEqual((image.subsystem_major, image.subsystem_minor), (6, 0))
        self.assertEqual((image.os_major, image.os_minor), (6, 0))

    def test_dll_characteristics(self):
        self.assertEqual(image.dll_characteristics, 0x8160, hex(image.dll_characteristics))

    def test_stack_and_heap(self):
        self.assertEqual(image.stack_reserve, 1 << 20)
        self.assertEqual(image.stack_commit, 4096)
        self.assertEqual(image.heap_reserve, 1 << 20)

    def test_starts_where_the_newer_dpi_calls_are_missing(self):
        # Looked up at run time: an import the system lacks stops the program before it starts.
        imports = image.imports()
        self.assertNotIn("shcore.dll", imports)
        newer = {"SetProcessDpiAwarenessContext", "GetDpiForWindow", "GetDpiForSystem",
                 "AdjustWindowRectExForDpi", "GetThreadDpiAwarenessContext",
                 "GetAwarenessFromDpiAwarenessContext"}
        self.assertEqual(newer & set(imports.get("user32.dll", [])), set())

    def test_sets_its_application_identity(self):
        self.assertIn("SetCurrentProcessExplicitAppUserModelID", image.imports()["shell32.dll"])

    def test_no_runtime_dll_beside_the_program(self):
        foreign = [dll for dll in image.imported_dlls()
                   if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-")]
        self.assertEqual(foreign, [])


class ResourceDirectory(unittest.TestCase):
    def test_types_names_and_language(self):
        self.assertEqual(sorted(resources), [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST])
        self.assertEqual(sorted(resources[RT_ICON]), [1, 2, 3, 4, 5, 6])
        self.assertEqual(list(resources[RT_GROUP_ICON]), [ICON_GROUP_ID])
        self.assertEqual(list(resources[RT_VERSION]), [1])
        self.assertEqual(list(resources[RT_MANIFEST]), [1])
        for rtype, names in resources.items():
            for name, langs in names.items():
                self.assertEqual(list(langs), [LANG_EN_US], (rtype, name))


class Icons(unittest.TestCase):
    def test_group_lists_the_six_images_in_order(self):
        group = resources[RT_GROUP_ICON][ICON_GROUP_ID][LANG_EN_US]
        self.assertEqual(len(group), 90)
        self.assertEqual(struct.unpack_from("<HHH", group, 0), (0, 1, 6))
        for order, size in enumerate(ICON_SIZES):
            (width, height, colours, reserved, planes, bits, byte_count,
             ident) = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * order)
            expected = 0 if size == 256 else size
            self.assertEqual((width, height), (expected, expected), "entry %d" % order)
            self.assertEqual((colours, reserved, planes, bits), (0, 0, 1, 32))
            self.assertEqual(ident, order + 1)
            self.assertEqual(byte_count, len(resources[RT_ICON][ident][LANG_EN_US]))

    def test_images_are_the_icon_files_pngs(self):
        ico = read_ico(ICO_PATH)
        self.assertEqual([w or 256 for w, _, _ in ico], ICON_SIZES)
        for ident, (_, _, png) in enumerate(ico, start=1):
            self.assertEqual(resources[RT_ICON][ident][LANG_EN_US], png, "image %d" % ident)

    def test_each_image_is_an_opaque_rgba_png_with_three_chunks(self):
        for ident, size in enumerate(ICON_SIZES, start=1):
            chunks = png_chunks(resources[RT_ICON][ident][LANG_EN_US])
            self.assertEqual([kind for kind, _ in chunks], ["IHDR", "IDAT", "IEND"])
            width, height, depth, colour, compression, filtering, interlace = struct.unpack(
                ">IIBBBBB", chunks[0][1])
            self.assertEqual((width, height), (size, size))
            self.assertEqual((depth, colour, compression, filtering, interlace), (8, 6, 0, 0, 0))
            raw = zlib.decompress(chunks[1][1])
            self.assertEqual(len(raw), size * (1 + 4 * size))


class VersionBlock(unittest.TestCase):
    def setUp(self):
        self.data = resources[RT_VERSION][1][LANG_EN_US]
        self.root = version_node(self.data, 0)

    def test_fixed_part(self):
        key, value, _, length, _, _ = self.root
        self.assertEqual(key, "VS_VERSION_INFO")
        self.assertEqual(length, len(self.data))
        fields = struct.unpack("<13I", value)
        self.assertEqual(fields[0], 0xFEEF04BD)
        self.assertEqual(fields[1], 0x00010000)
        file_version = (fields[2] >> 16, fields[2] & 0xFFFF, fields[3] >> 16, fields[3] & 0xFFFF)
        product_version = (fields[4] >> 16, fields[4] & 0xFFFF, fields[5] >> 16, fields[5] & 0xFFFF)
        self.assertEqual(file_version, FIXED_VERSION)
        self.assertEqual(product_version, FIXED_VERSION)
        self.assertEqual(fields[6:], (0x3F, 0, 0x40004, 1, 0, 0, 0))

    def test_strings_in_order(self):
        children = self.root[2]
        self.assertEqual([child[0] for child in children], ["StringFileInfo", "VarFileInfo"])
        tables = children[0][2]
        self.assertEqual([table[0] for table in tables], ["000004b0"])
        strings = [(node[0], node[1].decode("utf-16-le").rstrip("\0")) for node in tables[0][2]]
        self.assertEqual(strings, [
            ("CompanyName", PRODUCT_NAME),
            ("FileDescription", PRODUCT_NAME),
            ("FileVersion", VERSION),
            ("LegalCopyright", "\u00a9 " + PRODUCT_NAME),
            ("ProductName", PRODUCT_NAME),
            ("ProductVersion", VERSION),
        ])

    def test_translation(self):
        var_file_info = self.root[2][1]
        self.assertEqual([(node[0], node[1]) for node in var_file_info[2]],
                         [("Translation", struct.pack("<HH", 0x0000, 0x04B0))])

    def test_size(self):
        self.assertEqual(len(self.data), 520)


class Manifest(unittest.TestCase):
    def test_selects_common_controls_6_on_one_line(self):
        manifest = resources[RT_MANIFEST][1][LANG_EN_US]
        # The text as documented: one line, no XML declaration, nothing but the dependency.
        self.assertEqual(manifest, MANIFEST)


if __name__ == "__main__":
    EXE_PATH, ICO_PATH = sys.argv[1], sys.argv[2]
    image = PeImage(open(EXE_PATH, "rb").read())
    resources = image.resources()
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
