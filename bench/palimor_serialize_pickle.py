#!/usr/bin/env python3
"""The peer of bench/palimor_serialize.cpp: pickle dumps and loads of the
same 100,000-value structure, median of five timed runs, in milliseconds."""
import pickle
import statistics
import time


def structure():
    return [{"name": "item%d" % i, "id": i, "values": [i * 1000 + k for k in range(96)]} for i in range(1000)]


def main():
    data = structure()
    times = []
    for _ in range(5):
        runs = 0
        start = time.perf_counter()
        while True:
            pickle.loads(pickle.dumps(data, protocol=pickle.HIGHEST_PROTOCOL))
            runs += 1
            elapsed = time.perf_counter() - start
            if elapsed >= 0.5:
                break
        times.append(elapsed / runs * 1000)
    print("pickle dumps+loads: %.3f ms" % statistics.median(times))


if __name__ == "__main__":
    main()
