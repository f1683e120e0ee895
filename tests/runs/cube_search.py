"""The tests' own search for a segment three times in a row, by trying every place and length."""


def has_cube(s):
    return any(s[i:i + n] == s[i + n:i + 2 * n] == s[i + 2 * n:i + 3 * n]
               for n in range(1, len(s) // 3 + 1) for i in range(len(s) - 3 * n + 1))
