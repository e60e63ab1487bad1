#!/usr/bin/env python3
"""Checks JSON files against a JSON Schema.

Usage: validate.py SCHEMA FILE...
Exits 0 when every file is valid; otherwise prints each error (file, where, what) and exits 1.
Uses python3-jsonschema (Debian 12).
"""
import json
import sys

import jsonschema


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 1
    try:
        schema = load(argv[1])
        checker = jsonschema.validators.validator_for(schema)
        checker.check_schema(schema)
    except (OSError, ValueError, jsonschema.exceptions.SchemaError) as e:
        print(f"{argv[1]}: not a usable schema: {e}")
        return 1
    validator = checker(schema)
    failed = False
    for path in argv[2:]:
        try:
            document = load(path)
        except (OSError, ValueError) as e:
            print(f"{path}: {e}")
            failed = True
            continue
        for error in sorted(validator.iter_errors(document), key=lambda e: list(map(str, e.absolute_path))):
            where = "/".join(str(p) for p in error.absolute_path) or "(top)"
            print(f"{path}: {where}: {error.message}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
