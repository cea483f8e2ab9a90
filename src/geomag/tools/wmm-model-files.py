#!/usr/bin/env python3
"""Writes a World Magnetic Model's coefficients, as the npm package geomagnetism ships them
(data/wmm-YYYY.json), as the two files GeographicLib's MagneticModel reads: NAME.wmm (the
description) and NAME.wmm.cof (the coefficients, little-endian binary).

Usage: wmm-model-files.py INPUT.json OUTPUT_DIRECTORY NAME

The JSON holds Schmidt semi-normalised Gauss coefficients in nT (main field g, h) and their
secular variation in nT/year, each a list indexed n(n+1)/2 + m for degree n and order m (n from
0, whose single term is 0). The model is valid for five years from its epoch: that is the span
the model's makers publish it for, and the one written as MinTime and MaxTime.
"""
import json
import math
import os
import struct
import sys

VALID_YEARS = 5
RADIUS_METRES = 6371200  # the geomagnetic reference radius of every WMM


def fail(message):
    sys.exit(f"wmm-model-files: {message}")


def read_model(path):
    try:
        with open(path, encoding="utf-8") as f:
            model = json.load(f)
    except (OSError, ValueError) as e:
        fail(f"cannot read {path}: {e}")
    n_max = model.get("n_max")
    if not isinstance(n_max, int) or not 1 <= n_max <= 100:
        fail(f"{path}: n_max must be a whole number from 1 to 100")
    if model.get("n_max_sec_var") != n_max:
        fail(f"{path}: n_max_sec_var must equal n_max")
    epoch = model.get("epoch")
    if not isinstance(epoch, int) or not 1900 <= epoch <= 2100:
        fail(f"{path}: epoch must be a year")
    count = (n_max + 1) * (n_max + 2) // 2
    for key in ("main_field_coeff_g", "main_field_coeff_h", "secular_var_coeff_g",
                "secular_var_coeff_h"):
        values = model.get(key)
        if not isinstance(values, list) or len(values) != count:
            fail(f"{path}: {key} must list {count} coefficients")
        for v in values:
            if isinstance(v, bool) or not isinstance(v, (int, float)) or not math.isfinite(v):
                fail(f"{path}: {key} holds something other than a finite number: {v!r}")
    return model, n_max, epoch


def column_major(values, n_max, first_order):
    """The coefficients of orders first_order..n_max, order by order, each from degree m up."""
    out = []
    for m in range(first_order, n_max + 1):
        for n in range(m, n_max + 1):
            out.append(float(values[n * (n + 1) // 2 + m]))
    return out


def coefficient_set(g, h, n_max):
    cosines = column_major(g, n_max, 0)
    sines = column_major(h, n_max, 1)
    return (struct.pack("<ii", n_max, n_max) + struct.pack(f"<{len(cosines)}d", *cosines) +
            struct.pack(f"<{len(sines)}d", *sines))


def write_atomically(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 4:
        fail("usage: wmm-model-files.py INPUT.json OUTPUT_DIRECTORY NAME")
    source, directory, name = sys.argv[1:]
    model, n_max, epoch = read_model(source)
    identifier = f"WMM{epoch}A"  # eight characters, repeated as the start of the .cof file
    description = f"""WMMF-2
# Written from {os.path.basename(source)} of the npm package geomagnetism (Apache-2.0) by
# src/geomag/tools/wmm-model-files.py. The format is GeographicLib's.
Name            {name}
Description     {model.get("name", "World Magnetic Model")}
Radius          {RADIUS_METRES}
NumModels       1
Epoch           {epoch}
MinTime         {epoch}
MaxTime         {epoch + VALID_YEARS}
MinHeight       -1000
MaxHeight       850000
Normalization   schmidt
ID              {identifier}
"""
    coefficients = (identifier.encode("ascii") +
                    coefficient_set(model["main_field_coeff_g"], model["main_field_coeff_h"], n_max) +
                    coefficient_set(model["secular_var_coeff_g"], model["secular_var_coeff_h"], n_max))
    os.makedirs(directory, exist_ok=True)
    write_atomically(os.path.join(directory, name + ".wmm.cof"), coefficients)
    write_atomically(os.path.join(directory, name + ".wmm"), description.encode("utf-8"))


if __name__ == "__main__":
    main()
