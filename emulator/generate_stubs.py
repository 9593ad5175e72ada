#!/usr/bin/env python3
"""Writes a `Stub<Interface, Policy>` for each COM interface that the emulator implements.

A stub overrides every method of its interface with `Policy::Answer<Result>("Interface::Method")`, so an emulated
object spells out only the methods that it really has. The signatures come from the toolchain's own headers.

usage: generate_stubs.py COMPILER OUTPUT
"""

import pathlib
import re
import subprocess
import sys

HEADERS = ["windows.h", "d3d11.h", "d3d10.h", "d3d9.h", "dxgi.h", "dxva2api.h", "mfidl.h", "strmif.h"]

INTERFACES = """
    IDXGIFactory1 IDXGIAdapter1 IDXGIOutput IDXGIDevice IDXGIResource ID3D10Multithread
    ID3D11Device ID3D11DeviceContext ID3D11Texture2D ID3D11Query
    ID3D11VideoDevice ID3D11VideoContext ID3D11VideoDecoder ID3D11VideoDecoderOutputView
    IDirect3D9Ex IDirect3DDevice9Ex IDirect3DSurface9 IDirect3DTexture9 IDirect3DQuery9
    IDirect3DDeviceManager9 IDirectXVideoDecoderService IDirectXVideoDecoder
    IClassFactory IBaseFilter IMFGetService
""".split()

ATTRIBUTE = re.compile(r"__attribute__\s*\(\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\)\)")
METHOD = re.compile(r"virtual\s+([^;()]*?)(\w+)\s*\(([^;{}]*)\)\s*=\s*0\s*;")


def declaration(source, interface):
    """Answers the base of an interface (None for IUnknown) and the text between its braces."""
    head = re.search(rf"struct\s+{interface}\s*(?::\s*public\s+(\w+)\s*)?\{{", source)
    if head is None:
        sys.exit(f"{interface} is not declared in {', '.join(HEADERS)}")
    depth = 1
    for brace in re.compile("[{}]").finditer(source, head.end()):
        depth += 1 if brace.group() == "{" else -1
        if depth == 0:
            return head.group(1), source[head.end() : brace.start()]
    sys.exit(f"the declaration of {interface} does not end")


def stub(source, interface):
    lineage = []
    methods = {}  # by name: the Direct3D 9 interfaces repeat the methods of their bases
    ancestor = interface
    while ancestor:
        lineage.append(ancestor)
        ancestor, body = declaration(source, ancestor)
        for result, name, parameters in METHOD.findall(body):
            methods.setdefault(name, (result.strip(), " ".join(parameters.split())))

    answers = " || ".join(f"iid == __uuidof({name})" for name in lineage)
    lines = [
        "template <class Policy>",
        f"class Stub<{interface}, Policy> : public {interface} {{",
        " public:",
        f'  static constexpr const char* kQueryCall = "QueryInterface({interface})";',
        f"  static bool Answers(REFIID iid) {{ return {answers}; }}",
    ]
    for name, (result, parameters) in methods.items():
        lines.append(
            f"  {result} STDMETHODCALLTYPE {name}({parameters}) override "
            f'{{ return Policy::template Answer<{result}>("{interface}::{name}"); }}'
        )
    return "\n".join(lines + ["};", ""])


def main():
    compiler, output = sys.argv[1:]
    includes = "".join(f"#include <{header}>\n" for header in HEADERS)
    preprocessed = subprocess.run(
        [compiler, "-E", "-P", "-x", "c++", "-"], input=includes, stdout=subprocess.PIPE, text=True, check=True
    ).stdout
    source = ATTRIBUTE.sub("", preprocessed)

    path = pathlib.Path(output)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(
        f"// Written by generate_stubs.py.\n#pragma once\n\n{includes}\nnamespace zev::emulator {{\n\n"
        "template <class Interface, class Policy>\nclass Stub;\n\n"
        + "\n".join(stub(source, interface) for interface in INTERFACES)
        + "\n}  // namespace zev::emulator\n"
    )


if __name__ == "__main__":
    main()
