"""The cube search, which the piped runs trust to find a segment three times in a row wherever
there is one. Run once, not for every build of the program."""
import pytest

from cube_search import has_cube


@pytest.mark.parametrize("text,cube", [("000", True), ("1011011011", True),
                                       ("01101001011011011", True), ("00100", False),
                                       ("", False)])
def test_finds_a_cube_exactly_where_there_is_one(text, cube):
    assert has_cube(text) == cube
