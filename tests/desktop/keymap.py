"""Spare keys for the characters a test types that the keyboard map lacks (Chinese text).

Left to itself, xdotool types such a character by remapping one scratch key just before pressing
it and again for the next character. The program reads the key map anew after each change, and
under load it reads it after xdotool has already moved on, so the press becomes the next
character or none: no delay is long enough for certain. Mapping every character to a key of its
own before typing leaves nothing to change between presses."""

import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
_x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
_x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]


def keysym(character):
    code = ord(character)
    return code if code <= 0xFF else 0x01000000 | code


def _ours(symbols):
    """A key that holds one character beyond Latin-1 and nothing else: one this module mapped."""
    return 0x01000000 <= symbols[0] <= 0x0110FFFF and len(set(symbols)) == 1


def _vendor(symbols):
    """A key for a vendor function (media, launch, brightness ...), which no test presses: the
    empty keys of the test display's map are too few for a line of Chinese text."""
    return any(symbols) and all(symbol == 0 or 0x10080000 <= symbol <= 0x1008FFFF for symbol in symbols)


def map_characters(text):
    """Puts each character of `text` beyond ASCII on a key of its own. The keys stay mapped: a
    program that reads the map late must still find them, so they are only taken back, the
    oldest first, when no spare key is left."""
    characters = sorted({c for c in text if not c.isascii()})
    if not characters:
        return
    display = _x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        first, last, per_key = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        _x11.XDisplayKeycodes(display, first, last)
        count = last.value - first.value + 1
        table = _x11.XGetKeyboardMapping(display, first.value, count, per_key)
        width = per_key.value
        keys = {first.value + k: [table[k * width + i] for i in range(width)] for k in range(count)}
        _x11.XFree(table)
        known = {symbol for symbols in keys.values() for symbol in symbols}
        wanted = [c for c in characters if keysym(c) not in known]
        keep = {keysym(c) for c in characters}
        free = [key for key, symbols in keys.items() if not any(symbols)]
        free += [key for key, symbols in keys.items() if _vendor(symbols)]
        free += [key for key, symbols in keys.items() if _ours(symbols) and symbols[0] not in keep]
        if len(wanted) > len(free):
            raise RuntimeError(f"{len(wanted)} characters to type but only {len(free)} keys to put them on")
        for key, character in zip(free, wanted):
            _x11.XChangeKeyboardMapping(display, key, width, (ctypes.c_ulong * width)(*[keysym(character)] * width), 1)
        _x11.XSync(display, 0)
    finally:
        _x11.XCloseDisplay(display)
