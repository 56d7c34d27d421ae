"""Reads the header of an NSIS installer as installer.nsi makes it (solid LZMA, Unicode): the texts of
its pages and messages, as the built installer holds them rather than as its script spells them.
"""

import lzma
import struct

# The first header: 0xDEADBEEF and "NullsoftInst", then the header's length, the length of all the
# data, and the compressed data: LZMA properties (5 bytes), then one raw LZMA stream that begins
# with the header's length and the header.
SIGNATURE = b"\xef\xbe\xad\xdeNullsoftInst"


def header_strings(path):
    """The header as text, with the NULs between its strings."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(SIGNATURE)
    if at < 0:
        raise ValueError(path + " holds no NSIS installer")
    header_length = struct.unpack_from("<I", data, at + len(SIGNATURE))[0]
    properties = data[at + 24:at + 29]
    lc_lp_pb, dictionary_size = properties[0], struct.unpack_from("<I", properties, 1)[0]
    decompressor = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[{
        "id": lzma.FILTER_LZMA1, "dict_size": dictionary_size,
        "lc": lc_lp_pb % 9, "lp": lc_lp_pb // 9 % 5, "pb": lc_lp_pb // 45}])
    stream = decompressor.decompress(data[at + 29:], max_length=4 + header_length)
    if struct.unpack_from("<I", stream)[0] != header_length:
        raise ValueError(path + ": the header's length differs from the first header's")
    return stream[4:].decode("utf-16-le", errors="replace")
