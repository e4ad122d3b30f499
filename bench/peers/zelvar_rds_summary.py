#!/usr/bin/python3
# Reads what `zelvar-rx play ... --rds-json` printed and prints two words: the RDS groups
# decoded (the last line's per-type counts added up) and the last PS shown, JSON-quoted.
# Used by compare_fm and compare_rds.

import json
import sys


def main():
    ps, groups = "", 0
    for line in open(sys.argv[1]):
        try:
            j = json.loads(line)
        except ValueError:
            continue
        if j.get("ps"):
            ps = j["ps"]
        groups = sum(j.get("groups", {}).values())
    print(groups, json.dumps(ps))


if __name__ == "__main__":
    main()
