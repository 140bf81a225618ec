#!/usr/bin/python3
"""Independent encodings for the codec tests, made with Python's own modules.

  codec_reference.py encode KIND IN OUT   encode the bytes of IN into OUT
  codec_reference.py decode KIND IN OUT   decode the lines of IN into OUT
  codec_reference.py mime DIR             a multipart message and its parts
  codec_reference.py uu3 DIR              a file uuencoded over three articles

KIND: b64 (base64 module, 76-character lines), uu (binascii, 45 bytes a
line), qp-text (quopri), qp-binary (binascii, line breaks encoded too).
"""
import base64
import binascii
import email.charset
import email.message
import email.policy
import quopri
import random
import sys
from email.mime.application import MIMEApplication
from email.mime.image import MIMEImage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText


def uu_lines(data):
    return [binascii.b2a_uu(data[i:i + 45], backtick=True) for i in range(0, len(data), 45)]


def encode(kind, data):
    if kind == "b64":
        return base64.encodebytes(data)
    if kind == "uu":
        return b"".join(uu_lines(data))
    if kind == "qp-text":
        return quopri.encodestring(data)
    if kind == "qp-binary":
        return binascii.b2a_qp(data, istext=False)
    raise SystemExit("unknown kind " + kind)


def decode(kind, text):
    lines = text.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if kind == "b64":
        return b"".join(binascii.a2b_base64(line) for line in lines)
    if kind == "uu":
        return b"".join(binascii.a2b_uu(line) for line in lines)
    raise SystemExit("unknown kind " + kind)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def mime(out):
    rng = random.Random(2024)
    text = "".join(
        "Line %d of a text long enough to need soft line breaks: %s caf\u00e9 = %s\n"
        % (i, "x" * rng.randrange(0, 90), "\u20ac" * rng.randrange(0, 3))
        for i in range(40))
    qp = email.charset.Charset("utf-8")
    qp.body_encoding = email.charset.QP
    outer = MIMEMultipart("mixed")
    outer["From"] = "Alice <alice@example.com>"
    outer["Newsgroups"] = "dovra.test.codec"
    outer["Subject"] = "=?utf-8?q?Generated_caf=C3=A9?="
    outer.preamble = "This is a multi-part message in MIME format."
    outer.epilogue = "the end"
    alt = MIMEMultipart("alternative")
    alt.attach(MIMEText(text, "plain", qp))
    alt.attach(MIMEText("<p>" + text + "</p>", "html", "utf-8"))
    outer.attach(alt)
    parts = {
        "pic.png": rng.randbytes(5000),
        "data.bin": rng.randbytes(20000),
        "empty.bin": b"",
    }
    img = MIMEImage(parts["pic.png"], "png")
    img.add_header("Content-Disposition", "attachment", filename="pic.png")
    outer.attach(img)
    for name in ("data.bin", "empty.bin"):
        outer.attach(MIMEApplication(parts[name], Name=name))
    write(out + "/message.eml", outer.as_bytes())
    write(out + "/text.txt", text.encode("utf-8"))
    for name, data in parts.items():
        write(out + "/" + name, data)


def uu3(out):
    rng = random.Random(77)
    data = rng.randbytes(10000)
    lines = [b"begin 644 three.bin\n"] + uu_lines(data) + [b"`\n", b"end\n"]
    third = len(lines) // 3
    chunks = [lines[:third], lines[third:2 * third], lines[2 * third:]]
    for k, chunk in enumerate(chunks, 1):
        body = b""
        if k == 1:
            body += b"Here is three.bin, in three parts.\n\n"
        else:
            body += b"Part %d follows.\n--- cut here ---\n" % k
        body += b"".join(chunk)
        if k < 3:
            body += b"--- cut here ---\nnext part soon\n"
        msg = email.message.EmailMessage(policy=email.policy.default)
        msg["From"] = "Bob <bob@example.com>"
        msg["Newsgroups"] = "dovra.test.codec"
        msg["Subject"] = "three.bin (%d/3)" % k
        msg["Message-ID"] = "<three-%d@example.com>" % k
        msg.set_content(body.decode("ascii"), cte="7bit")
        write(out + "/article-%d.txt" % k, msg.as_bytes())
    write(out + "/three.bin", data)


def main(argv):
    if len(argv) == 5 and argv[1] in ("encode", "decode"):
        with open(argv[3], "rb") as f:
            data = f.read()
        write(argv[4], encode(argv[2], data) if argv[1] == "encode" else decode(argv[2], data))
    elif len(argv) == 3 and argv[1] == "mime":
        mime(argv[2])
    elif len(argv) == 3 and argv[1] == "uu3":
        uu3(argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
