#!/usr/bin/python3
"""Peers for the CSV benchmark: the same rows written by numpy.savetxt and pandas.to_csv, and the
check that three CSV files hold the same values.

  csv_peers.py write numpy|pandas physical|raw IN_FOLDER OUT_FILE
      Reads IN_FOLDER/REC.dat (4 interleaved little-endian 16-bit channels) and writes the rows
      "number,v1,v2,v3,v4" (values: sample x SLOPE in single precision, 7 significant digits, or
      the samples) with CR LF. Prints "cpu_s=<s> wall_s=<s>", timed inside the script from the
      read of the data file to the closed output: no interpreter start-up, no imports.
  csv_peers.py compare CSV_OURS CSV_NUMPY CSV_PANDAS
      Compares the rows of the three files value by value (our file's 17 lines before the rows
      are skipped). Exits 1 with a message on the first difference.
"""
import sys
import time

import numpy as np
import pandas as pd

SLOPES = np.array([0.5, 0.00123, -2, 3.3333333], dtype=np.float32)  # as the benchmark's header
OUR_LINES_BEFORE_ROWS = 17


def rows_of(folder, physical):
    samples = np.fromfile(folder + "/REC.dat", dtype="<i2").reshape(-1, 4)
    numbers = np.arange(1, samples.shape[0] + 1, dtype=np.int64)
    values = samples.astype(np.float32) * SLOPES if physical else samples
    return numbers, values


def write(peer, way, folder, out):
    physical = way == "physical"
    cpu0, wall0 = time.process_time(), time.perf_counter()
    numbers, values = rows_of(folder, physical)
    value_format = "%.7G" if physical else "%d"
    if peer == "numpy":
        table = np.column_stack([numbers.astype(np.float64), values.astype(np.float64)])
        np.savetxt(out, table, fmt=["%d"] + [value_format] * 4, delimiter=",", newline="\r\n")
    else:
        frame = pd.DataFrame(values, columns=["CH1", "CH2", "CH3", "CH4"])
        frame.insert(0, "n", numbers)
        frame.to_csv(out, header=False, index=False, lineterminator="\r\n",
                     float_format=value_format if physical else None)
    print("cpu_s=%.4f wall_s=%.4f" % (time.process_time() - cpu0, time.perf_counter() - wall0))


def read(path, skip):
    return pd.read_csv(path, header=None, skiprows=skip, dtype=np.float64).to_numpy()


def compare(ours, numpy_file, pandas_file):
    reference = read(ours, OUR_LINES_BEFORE_ROWS)
    for name, path in (("numpy", numpy_file), ("pandas", pandas_file)):
        other = read(path, 0)
        if other.shape != reference.shape:
            sys.exit("%s: %s rows x columns, ours %s" % (name, other.shape, reference.shape))
        differ = np.argwhere(other != reference)
        if differ.size:
            r, c = differ[0]
            sys.exit("%s differs at row %d column %d: %r, ours %r" % (name, r + 1, c + 1, other[r, c], reference[r, c]))
    print("same values: %d rows x %d columns in all three" % reference.shape)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "write":
        write(*sys.argv[2:])
    elif len(sys.argv) == 5 and sys.argv[1] == "compare":
        compare(*sys.argv[2:])
    else:
        sys.exit(__doc__)
