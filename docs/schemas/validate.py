#!/usr/bin/env python3
"""Checks JSON files against a JSON Schema.

Usage: validate.py SCHEMA FILE...

Exit status 0 when every FILE is valid; otherwise every error is printed, one line each
(file, where in it, what is wrong), and the status is 1. A schema or file that cannot be read
or is not JSON counts as an error too.
"""
import json
import sys

import jsonschema


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def where(error):
    return "/" + "/".join(str(p) for p in error.absolute_path)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 1
    try:
        schema = load(argv[1])
        validator_class = jsonschema.validators.validator_for(schema)
        validator_class.check_schema(schema)
        validator = validator_class(schema, format_checker=jsonschema.FormatChecker())
    except (OSError, ValueError, jsonschema.SchemaError) as e:
        print(f"{argv[1]}: not a usable schema: {e}")
        return 1
    failed = False
    for path in argv[2:]:
        try:
            document = load(path)
        except (OSError, ValueError) as e:
            print(f"{path}: not readable as JSON: {e}")
            failed = True
            continue
        for error in sorted(validator.iter_errors(document), key=lambda e: [str(p) for p in e.absolute_path]):
            print(f"{path}: {where(error)}: {error.message}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
