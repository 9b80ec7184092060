"""Builds the module quarn._quarn with the project's CMake and puts it in the wheel with the
host library and the Vessom plug-in beside it (quarn/lib, quarn/lib/quarn/plugins), where
the module's and the plug-in's $ORIGIN-relative search paths find them.

QUARN_BUILD_DIR names a configured build tree to take them from (one of the presets'),
instead of configuring one in setuptools' build folder.
"""

import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The version of project() in the top CMakeLists.txt, the project's only one."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\(vessom VERSION ([0-9.]+)", f.read(), re.MULTILINE)
    if not found:
        raise SystemExit("setup.py: no project(vessom VERSION ...) in CMakeLists.txt")
    return found.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise SystemExit("setup.py: cmake is not installed (Debian: apt-get install cmake)")
        build_dir = os.environ.get("QUARN_BUILD_DIR")
        if build_dir:
            build_dir = os.path.abspath(build_dir)
        else:
            build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
            configure = [cmake, "-S", ROOT, "-B", build_dir,
                         "-DCMAKE_BUILD_TYPE=Release",
                         f"-DPython3_EXECUTABLE={sys.executable}",
                         "-DQUARN_BUILD_PYTHON=ON", "-DQUARN_BUILD_TESTS=OFF",
                         "-DQUARN_BUILD_BENCHMARKS=OFF"]
            if shutil.which("ninja"):
                configure += ["-G", "Ninja"]
            subprocess.run(configure, check=True)
        build = [cmake, "--build", build_dir, "--target", "quarn_python", "vessom"]
        if self.parallel:
            build += ["-j", str(self.parallel)]
        subprocess.run(build, check=True)

        module = self.get_ext_fullpath(ext.name)
        package_dir = os.path.dirname(os.path.abspath(module))
        subprocess.run([cmake, "--install", build_dir, "--component", "wheel",
                        "--prefix", os.path.dirname(package_dir)], check=True)
        # A build tree made for another Python gives a module of another name, which this
        # interpreter would not import.
        if not os.path.isfile(module):
            suffix = sysconfig.get_config_var("EXT_SUFFIX")
            raise SystemExit(f"setup.py: {build_dir} holds no module {os.path.basename(module)}: "
                             f"it was built for another Python than this one ({suffix})")


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("quarn._quarn")],
    cmdclass={"build_ext": CMakeBuild},
)
