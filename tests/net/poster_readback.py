#!/usr/bin/python3
"""Decodes what the poster sent, independently of the program's own parser.

Usage: poster_readback.py OUTDIR PREFIX FILE...

One FILE is a whole message; several are the articles of one message/partial
set (RFC 2046, 5.2.2), put together again here. The message is then read by
Python's email package, and for each attachment OUTDIR/PREFIX-<n>.bin gets its
bytes; OUTDIR/PREFIX.names lists the file names, one a line, and
OUTDIR/PREFIX.text holds the text part.
"""
import email
import email.policy
import os
import sys
from email.parser import BytesHeaderParser


def split(raw):
    """The header block (with its ending empty line) and the body."""
    raw = raw.replace(b"\r\n", b"\n")
    at = raw.find(b"\n\n")
    if at < 0:
        return raw, b""
    return raw[: at + 2], raw[at + 2 :]


def reassemble(raws):
    parts = {}
    set_id = None
    total = None
    for raw in raws:
        head, body = split(raw)
        h = BytesHeaderParser(policy=email.policy.compat32).parsebytes(head)
        if h.get_content_type() != "message/partial":
            raise SystemExit("not a message/partial article")
        number = int(h.get_param("number"))
        if h.get_param("total"):
            total = int(h.get_param("total"))
        if set_id is None:
            set_id = h.get_param("id")
        elif h.get_param("id") != set_id:
            raise SystemExit("articles of different sets")
        parts[number] = (h, body)
    if total is None or sorted(parts) != list(range(1, total + 1)):
        raise SystemExit("incomplete set: %r of %r" % (sorted(parts), total))
    first_outer, first_body = parts[1]
    enclosed_head, rest = split(first_body)
    enclosed = BytesHeaderParser(policy=email.policy.compat32).parsebytes(enclosed_head)
    # Outer fields of the first article except those the enclosed header supplies.
    skip = ("subject", "message-id", "encrypted", "mime-version")
    out = []
    for name, value in first_outer.items():
        low = name.lower()
        if low.startswith("content-") or low in skip:
            continue
        out.append("%s: %s" % (name, value))
    for name, value in enclosed.items():
        out.append("%s: %s" % (name, value))
    text = "\n".join(out).encode("latin-1") + b"\n\n" + rest
    for n in range(2, total + 1):
        text += parts[n][1]
    return text


def main():
    outdir, prefix, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    raws = []
    for name in files:
        with open(name, "rb") as f:
            raws.append(f.read())
    raw = raws[0].replace(b"\r\n", b"\n") if len(raws) == 1 else reassemble(raws)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    names = []
    for i, part in enumerate(msg.iter_attachments()):
        names.append(part.get_filename() or "")
        with open(os.path.join(outdir, "%s-%d.bin" % (prefix, i)), "wb") as f:
            f.write(part.get_payload(decode=True))
    with open(os.path.join(outdir, prefix + ".names"), "w") as f:
        f.write("".join(n + "\n" for n in names))
    body = msg.get_body(preferencelist=("plain",))
    with open(os.path.join(outdir, prefix + ".text"), "w") as f:
        f.write(body.get_content() if body is not None else "")


if __name__ == "__main__":
    main()
