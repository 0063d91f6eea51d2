"""Prints the framing benchmark side by side with raw zlib and memcpy."""
import json
import sys

SHAPES = ["one 64 MiB String", "1e6 x 20-byte Strings", "1000 x 1000 matrix"]
LEVELS = {-1: "none", 0: "NONE", 1: "FASTEST", 2: "DEFAULT", 3: "MAX"}

def main(path):
    rows = {}
    for b in json.load(open(path))["benchmarks"]:
        name, *args = b["name"].split("/")
        args = [int(a) for a in args if a.lstrip("-").isdigit()]
        rows[(name, *args)] = b["bytes_per_second"] / 2**20

    print(f"{'shape':24} {'level':8} {'frame write':>12} {'raw deflate':>12} {'overhead':>9}"
          f" {'frame read':>11} {'raw inflate':>12} {'overhead':>9}   goal")
    for s, shape in enumerate(SHAPES):
        for level in range(-1, 4):
            write = rows[("FrameWrite", s, level)]
            read = rows[("FrameRead", s, level)]
            if level < 0:
                for ref_name, label in (("Memcpy", "memcpy, warm buffer"), ("MemcpyFresh", "memcpy, new buffer")):
                    ref = rows[(ref_name, s)]
                    ok = write >= ref / 4 and read >= ref / 4
                    print(f"{shape:24} {LEVELS[level]:8} {write:10.0f}MB {ref:10.0f}MB {ref / write:8.1f}x"
                          f" {read:9.0f}MB {ref:10.0f}MB {ref / read:8.1f}x   "
                          f"{'met' if ok else 'MISSED'} (>= 1/4 {label})")
                continue
            deflate = rows[("RawDeflate", s, level)]
            inflate = rows[("RawInflate", s, level)]
            wo = deflate / write - 1
            ro = inflate / read - 1
            ok = wo <= 0.15 and ro <= 0.15
            print(f"{shape:24} {LEVELS[level]:8} {write:10.0f}MB {deflate:10.0f}MB {wo:8.0%}"
                  f" {read:9.0f}MB {inflate:10.0f}MB {ro:8.0%}   {'met' if ok else 'MISSED'} (<= 15%)")
    print("(MB = MiB/s of payload; for 'none' the reference column is memcpy and overhead is how many"
          " times slower)")

if __name__ == "__main__":
    main(sys.argv[1])
