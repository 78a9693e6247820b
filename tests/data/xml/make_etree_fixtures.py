#!/usr/bin/env python3
"""Writes the documents that python3's xml.etree makes of one small tree, in
UTF-8 and in UTF-16 with a byte-order mark. The XML reader's tests read them
back; run again only to renew the fixtures."""
import xml.etree.ElementTree as ET
from pathlib import Path

root = ET.Element("catalog", version="2")
first = ET.SubElement(root, "item", id="1", name='Tom & "Jerry" <x>')
first.text = "Grüße 日本語 \U0001F600"
second = ET.SubElement(root, "item", id="2", note="line1\nline2\ttab")
second.text = "a < b && c > d"
ET.SubElement(root, "empty")

here = Path(__file__).resolve().parent
for name, encoding in (("etree_utf8.xml", "utf-8"), ("etree_utf16.xml", "utf-16")):
    (here / name).write_bytes(ET.tostring(root, encoding=encoding, xml_declaration=True))
