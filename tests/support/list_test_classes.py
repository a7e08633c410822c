"""Lists a Python test module's test classes, one a line, or with a class
name the test methods of that class: what the CMake files register as
tests, read from the module's text (it is not run).

Usage: list_test_classes.py MODULE [CLASS]

A test class is one that has, or inherits from a class of the module that
has, a method whose name begins with "test".
"""

import ast
import sys


def main():
    with open(sys.argv[1]) as f:
        classes = [node for node in ast.parse(f.read(), sys.argv[1]).body
                   if isinstance(node, ast.ClassDef)]
    tests = {c.name: [f.name for f in c.body
                      if isinstance(f, ast.FunctionDef) and f.name.startswith("test")]
             for c in classes}
    for c in classes:  # in order: a base comes before the classes it serves
        for base in c.bases:
            if isinstance(base, ast.Name) and base.id in tests:
                tests[c.name] = tests[base.id] + tests[c.name]
    if len(sys.argv) > 2:
        print("\n".join(tests[sys.argv[2]]))
    else:
        print("\n".join(c.name for c in classes if tests[c.name]))


if __name__ == "__main__":
    main()
