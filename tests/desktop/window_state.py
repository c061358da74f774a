"""A window's place, size and keyboard focus, read on the harness's X connection (its `screen`):
a look takes well under a millisecond where an xdotool started for each takes tens, so a wait
sees a window's first place and size as it maps, and the quick-add benchmark times the program
rather than its own looks."""

import ctypes

from tests.desktop.harness import screen

IS_VIEWABLE = 2
NO_WINDOW, POINTER_ROOT = 0, 1


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def _xlib():
    if screen.x11 is None:
        screen.open()
    x11 = screen.x11
    if not x11.XGetWindowAttributes.argtypes:
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                              ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_ulong)]
        x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFree.argtypes = [ctypes.c_void_p]
    return x11


def window_shown(window):
    """(x, y, width, height) of a window on the screen while it is mapped, else None."""
    x11 = _xlib()
    attributes = _XWindowAttributes()
    if not x11.XGetWindowAttributes(screen.display, int(window), ctypes.byref(attributes)):
        return None
    if attributes.map_state != IS_VIEWABLE:
        return None
    x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(screen.display, int(window), screen.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                              ctypes.byref(child))
    return x.value, y.value, attributes.width, attributes.height


def holds_focus(window):
    """Whether the keyboard focus is in the window: on it or on a window inside it (GTK focuses
    one of its own)."""
    x11 = _xlib()
    focused, revert = ctypes.c_ulong(), ctypes.c_int()
    x11.XGetInputFocus(screen.display, ctypes.byref(focused), ctypes.byref(revert))
    at = focused.value
    while at not in (NO_WINDOW, POINTER_ROOT, screen.root):
        if at == int(window):
            return True
        root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(), ctypes.c_uint()
        if not x11.XQueryTree(screen.display, at, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                              ctypes.byref(count)):
            return False
        if children:
            x11.XFree(children)
        at = parent.value
    return False
