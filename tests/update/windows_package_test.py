#!/usr/bin/env python3
"""windows_package_test.py BUILD FIXTURE_DLL: the packager (scripts/windows_package.py) on
copies of the cross-build's quarvelle.exe, SDL2.dll and libepoxy-0.dll. Their zip holds
every DLL its files import beyond Windows' own; a folder that lacks one of them, or a DLL
that imports one no Windows has (FIXTURE_DLL imports zlib1.dll), gives no zip and names the
file and the DLL it lacks."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGER = os.path.join(ROOT, "scripts", "windows_package.py")
sys.path.insert(0, os.path.dirname(PACKAGER))
import windows_package  # noqa: E402

BUILD, FIXTURE_DLL = sys.argv[1], sys.argv[2]
FILES = ["quarvelle.exe", "SDL2.dll", "libepoxy-0.dll"]


class Package(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="quarvelle-package-")
        self.addCleanup(shutil.rmtree, self.work)
        self.build = os.path.join(self.work, "build")
        os.mkdir(self.build)
        for name in FILES:
            shutil.copy(os.path.join(BUILD, name), self.build)
        self.zip = os.path.join(self.work, "quarvelle-win64.zip")

    def package(self):
        return subprocess.run([sys.executable, PACKAGER, self.build, self.zip], capture_output=True, text=True)

    def test_the_zip_holds_every_dll_its_files_import(self):
        result = self.package()
        self.assertEqual(result.returncode, 0, result.stderr)
        unpacked = os.path.join(self.work, "unpacked")
        with zipfile.ZipFile(self.zip) as archive:
            self.assertEqual(sorted(archive.namelist(), key=str.lower), sorted(FILES, key=str.lower))
            archive.extractall(unpacked)
        inside = {name.lower() for name in FILES}
        for name in FILES:
            for dll in windows_package.imports(os.path.join(unpacked, name)):
                self.assertIn(dll.lower(), inside | windows_package.SYSTEM_DLLS, f"{name} imports {dll}")

    def test_a_dll_that_is_neither_in_the_zip_nor_windows_own_stops_it(self):
        cases = [
            ("SDL2.dll left out of the build", "SDL2.dll", None, "quarvelle.exe imports SDL2.dll"),
            ("libepoxy-0.dll left out of the build", "libepoxy-0.dll", None, "quarvelle.exe imports libepoxy-0.dll"),
            # Followed through the DLLs: one that the exe imports needs one that Wine alone has.
            ("a DLL that imports zlib1.dll", "libepoxy-0.dll", FIXTURE_DLL, "libepoxy-0.dll imports zlib1.dll"),
        ]
        for what, name, replacement, message in cases:
            with self.subTest(what):
                self.setUp()
                os.remove(os.path.join(self.build, name))
                if replacement:
                    shutil.copy(replacement, os.path.join(self.build, name))
                result = self.package()
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(message + ", which is neither in the zip nor Windows' own", result.stderr)
                self.assertEqual(os.listdir(self.work), ["build"], "a zip was written")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
