# Prints the accessibility tree of the running applications (run by scripts/a11y-tree).
import pyatspi, sys
desktop = pyatspi.Registry.getDesktop(0)
def walk(node, depth=0, out=None):
    try:
        role = node.getRoleName(); name = node.name
    except Exception:
        return
    states = node.getState()
    focusable = states.contains(pyatspi.STATE_FOCUSABLE)
    text = ''
    try:
        t = node.queryText(); text = t.getText(0, -1)
    except Exception:
        pass
    if name or text or focusable:
        print('  ' * depth + f'[{role}] name={name!r}' + (f' text={text!r}' if text and text != name else '') + (' focusable' if focusable else ''))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1)
for app in desktop:
    if app is None: continue
    print('APP', app.name)
    walk(app)
