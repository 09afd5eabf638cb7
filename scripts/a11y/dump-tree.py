# Prints the accessibility tree of the running applications (run by
# scripts/a11y-tree): each node's role, name, text (a drop-down's value),
# actions and the states a screen reader announces. Hidden nodes are left
# out; so are nodes without name, text, focus or actions, but not their
# children.
#
#   dump-tree.py [STEP...]
#
# Each STEP is NAME or NAME:ACTION: the first node named NAME that offers
# actions does ACTION (by default its first), through the accessibility bus
# as a screen reader would; a second later comes the next step. The tree is
# printed after the last step.
import sys
import time

import pyatspi

STATES = [
    (pyatspi.STATE_FOCUSED, 'focused'),
    (pyatspi.STATE_CHECKED, 'checked'),
    (pyatspi.STATE_EXPANDED, 'expanded'),
    (pyatspi.STATE_MODAL, 'modal'),
    (pyatspi.STATE_BUSY, 'busy'),
]


def actions_of(node):
    try:
        action = node.queryAction()
    except Exception:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def walk(node, depth=0):
    try:
        role = node.getRoleName()
        name = node.name
        states = node.getState()
    except Exception:
        return
    # What is hidden (the other connection buttons, cards not built yet) a
    # screen reader does not read either.
    if not states.contains(pyatspi.STATE_VISIBLE):
        return
    focusable = states.contains(pyatspi.STATE_FOCUSABLE)
    text = ''
    try:
        text = node.queryText().getText(0, -1)
    except Exception:
        pass
    actions = [a for a in actions_of(node) if a != 'SetFocus']
    if name or text or focusable or actions:
        line = '  ' * depth + f'[{role}] name={name!r}'
        if text and text != name:
            line += f' text={text!r}'
        if actions:
            line += ' actions=' + ','.join(actions)
        flags = (['focusable'] if focusable else []) + [word for state, word in STATES if states.contains(state)]
        if flags:
            line += ' ' + ' '.join(flags)
        print(line)
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1)


def find(node, name, depth=0):
    try:
        if node.name == name and actions_of(node):
            return node
        count = node.childCount
    except Exception:
        return None
    if depth > 60:
        return None
    for i in range(count):
        found = find(node.getChildAtIndex(i), name, depth + 1)
        if found:
            return found
    return None


def applications():
    desktop = pyatspi.Registry.getDesktop(0)
    return [app for app in desktop if app is not None]


for step in sys.argv[1:]:
    name, _, wanted = step.partition(':')
    node = None
    for app in applications():
        node = node or find(app, name)
    if node is None:
        print(f'STEP {step!r}: no node named {name!r} with actions')
        continue
    actions = actions_of(node)
    index = actions.index(wanted) if wanted in actions else (0 if not wanted else -1)
    if index < 0:
        print(f'STEP {step!r}: {name!r} offers {actions}')
        continue
    print(f'STEP {step!r}: {actions[index]}')
    node.queryAction().doAction(index)
    time.sleep(1)

for app in applications():
    print('APP', app.name)
    walk(app)
