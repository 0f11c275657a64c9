#!/usr/bin/env python3
"""Reads a Qt INI file with configparser and prints every key as JSON {"group/key": value}.

Qt writes top-level keys into [General], escapes key characters outside [A-Za-z0-9_.-] as %XX
(or %UXXXX) and writes "/" inside a key as "\\"; the key names are turned back here.
"""
import configparser
import json
import re
import sys


def unescape_key(key):
    key = key.replace("\\", "/")
    key = re.sub(r"%U([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), key)
    return re.sub(r"%([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), key)


def unquote(value):
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return value


parser = configparser.ConfigParser(interpolation=None, strict=True, delimiters=("=",))
parser.optionxform = str
with open(sys.argv[1], encoding="utf-8") as f:
    parser.read_file(f)
result = {}
for section in parser.sections():
    prefix = "" if section == "General" else unescape_key(section) + "/"
    for key, value in parser.items(section):
        result[prefix + unescape_key(key)] = unquote(value)
json.dump(result, sys.stdout, ensure_ascii=False, sort_keys=True)
