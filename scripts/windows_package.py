#!/usr/bin/env python3
"""windows_package.py BUILD ZIP [URL]: the archive a Windows player downloads and the
updater installs, made from a cross-build folder (build/windows).

The zip holds, flat at its top, quarvelle.exe (stripped of its debugging information) and
every DLL of BUILD that it needs, followed through the DLLs' own imports; system DLLs are
Windows' own and stay out. The script fails, and writes no zip, when any file of it imports
a DLL that is neither in the zip nor on SYSTEM_DLLS: Wine brings DLLs of its own that no
Windows has (a zlib1.dll among them), so a game that starts under Wine proves nothing about
a player's machine. The updater unpacks the whole archive but takes its largest
file as the new executable, so the script fails unless quarvelle.exe is strictly the
largest member. Entries carry a fixed time stamp and come in a fixed order, and the
stripped program keeps the link's time stamp, so one build always gives the same bytes
and the same digest.

Prints the archive's size, and its download entry in the form the manifest's "downloads"
object takes (URL defaults to the name of the archive on an update host to be filled in).
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

TRIPLE = "x86_64-w64-mingw32"
STAMP = (2026, 1, 1, 0, 0, 0)
EXE = "quarvelle.exe"

# DLLs in the System32 folder of every Windows 10 and later, in lower case as Windows
# compares names. A name goes here only when that is known to hold; everything else the
# game needs travels in the zip.
SYSTEM_DLLS = frozenset("""
advapi32.dll bcrypt.dll cfgmgr32.dll comctl32.dll comdlg32.dll crypt32.dll dwmapi.dll
gdi32.dll hid.dll imm32.dll iphlpapi.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll
oleaut32.dll opengl32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll userenv.dll
uxtheme.dll version.dll winhttp.dll winmm.dll ws2_32.dll
""".split())


def imports(path):
    """The DLL names a PE file imports, as objdump lists them."""
    out = subprocess.run([TRIPLE + "-objdump", "-p", path], check=True, capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def needed_dlls(build, exe):
    """The DLLs found in BUILD that exe needs, directly or through another of them."""
    present = {name.lower(): name for name in os.listdir(build) if name.lower().endswith(".dll")}
    found, queue = [], [exe]
    while queue:
        for name in imports(queue.pop()):
            own = present.get(name.lower())
            if own and own not in found:
                found.append(own)
                queue.append(os.path.join(build, own))
    return sorted(found, key=str.lower)


def unresolved(members):
    """Each (file, DLL) where a file of the zip imports a DLL that is neither another file of
    it nor one of Windows' own. members maps each file's name in the zip to its path."""
    inside = {name.lower() for name in members}
    missing = []
    for name, path in members.items():
        for dll in imports(path):
            if dll.lower() not in inside and dll.lower() not in SYSTEM_DLLS:
                missing.append((name, dll))
    return missing


def link_time(path):
    """The PE header's time stamp: the moment the linker wrote the file."""
    with open(path, "rb") as f:
        head = f.read(4096)
    (pe,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"windows_package.py: {path} is not a PE file")
    return struct.unpack_from("<I", head, pe + 8)[0]


def member(name):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0  # MS-DOS attributes: a plain file, as Windows' own zips have
    info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
    return info


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: windows_package.py BUILD ZIP [URL]")
    build, archive = sys.argv[1], sys.argv[2]
    url = sys.argv[3] if len(sys.argv) == 4 else "https://<update host>/" + os.path.basename(archive)
    exe = os.path.join(build, EXE)
    if not os.path.isfile(exe):
        sys.exit(f"windows_package.py: no {exe} (run ./scripts/windows.sh build first)")
    dlls = [(name, os.path.join(build, name)) for name in needed_dlls(build, exe)]
    missing = unresolved(dict([(EXE, exe)] + dlls))
    if missing:
        sys.exit("windows_package.py: the zip would not start on Windows: " +
                 "; ".join(f"{name} imports {dll}, which is neither in the zip nor Windows' own"
                           for name, dll in missing))
    with tempfile.TemporaryDirectory() as staging:
        stripped = os.path.join(staging, EXE)
        # strip stamps its output with the time it runs unless told a time: the link's own
        # keeps the package of one build the same bytes.
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(link_time(exe)))
        subprocess.run([TRIPLE + "-strip", "--strip-debug", "-o", stripped, exe], check=True, env=env)
        files = [(EXE, stripped)] + dlls
        sizes = {name: os.path.getsize(path) for name, path in files}
        biggest_other = max((size for name, size in sizes.items() if name != EXE), default=0)
        if sizes[EXE] <= biggest_other:
            sys.exit(f"windows_package.py: {EXE} ({sizes[EXE]} bytes) is not the largest file, so the updater "
                     f"would install another one: {sizes}")
        partial = archive + ".part"
        with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
            for name, path in files:
                with open(path, "rb") as f:
                    out.writestr(member(name), f.read())
        os.replace(partial, archive)
    digest = hashlib.sha256(open(archive, "rb").read()).hexdigest()
    size = os.path.getsize(archive)
    print(f"{archive}: {size} bytes, {', '.join(name for name, _ in files)}")
    print(f'"win64": {{"url": "{url}", "sha256": "{digest}"}}')


if __name__ == "__main__":
    main()
