#!/usr/bin/python3
"""Writes british_night.leq: four hours of a British festival log with loud and
quiet stretches, a gap in the recording and a few overloads. Made once; the
reports of it are goldens, so the file must not change."""
import math
import struct
import sys

START = 1782154800  # 2026-06-22 20:00 in London (BST)
LEQ_CORRECTION = 1.2
LEVEL_CORRECTION = 0.5


def text(s, size):
    b = s.encode("cp1252")
    return b + bytes(size - len(b))


def main(path):
    records = []
    L = T = 0.0
    elapsed = 0
    for i in range(1440):
        elapsed += 70 if i == 700 else 10  # the recorder was restarted once
        phase = (i // 90) % 4
        base = (94.0, 99.5, 88.0, 103.0)[phase]
        li = base + 4.0 * math.sin(i / 7.0) + ((i * 37) % 11) * 0.3
        if i % 250 == 17:
            li = 62.0  # a pause between acts
        d = 10.0
        T += d
        L = li if i == 0 else 10 * math.log10((10 ** (0.1 * L) * (T - d) + 10 ** (0.1 * li) * d) / T)
        lmin = li - 7.5 - (i % 3) + LEVEL_CORRECTION
        lmax = li + 5.0 + (i % 5) * 0.4 + LEVEL_CORRECTION
        mean = li - 0.8 + LEVEL_CORRECTION
        peak = li + 19.0 + (i % 7) + LEVEL_CORRECTION
        overload = 1 if i % 331 == 200 else 0
        # periodLeq as the recorder left it; the reader recomputes it.
        records.append(struct.pack("<IfffffffBfH", elapsed, lmin, lmax, mean, L + LEQ_CORRECTION, 0.0, li, d,
                                   overload, peak, 0))
    header = struct.pack("<IIIIdddddHI", 0x90182742, 0, START, 0, LEQ_CORRECTION, LEVEL_CORRECTION, 1.0, 0.0501,
                         0.0499, 1, len(records))
    info = bytearray(2022)
    struct.pack_into("<I", info, 0, 0xCC000002)
    info[4:132] = text("Version 1.0, Build: Feb 26 2008", 128)
    struct.pack_into("<I", info, 132, 2)
    info[136:264] = text("Midsummer Festival", 128)
    info[264:392] = text("Main Stage, Hyde Park", 128)
    struct.pack_into("<d", info, 392, 18.5)
    info[400:528] = text("J. Smith", 128)
    info[528:656] = text("Noise Control Ltd", 128)
    info[656:784] = text("1 Park Lane", 128)
    info[784:912] = text("London W1K 1AA", 128)
    struct.pack_into("<d", info, 1168, 10.0)
    struct.pack_into("<ddd", info, 1178, 100.0, 115.0, 135.0)
    info[1202:1462] = text("C:\\mics\\M40 FOH.cal", 260)
    struct.pack_into("<Hdd", info, 1462, 1, 0.0501, 0.0)
    struct.pack_into("<I", info, 1480, 1767225600)
    info[1484:1612] = text("Verified Jan 2026", 128)
    struct.pack_into("<III", info, 1770, 900, 0, 1800)  # period 15 min, rolling 30 min
    assert len(header) == 62
    with open(path, "wb") as f:
        f.write(header + bytes(info) + b"".join(records))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "british_night.leq")
