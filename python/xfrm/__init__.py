"""xfrm: transforms over numpy arrays, dicts of columns and pandas DataFrames.

    >>> import numpy as np, xfrm
    >>> xfrm.run({"t": np.array([1.0, 4.0, 9.0])}, 'col(2) = sqrt(col("t"))')["col(2)"]
    array([1., 2., 3.])

A run fills a worksheet with the data's columns (titles from the dict's keys, the
frame's columns or `titles`), runs the transform over it in 80-bit precision and gives
back the data's kind with the worksheet's columns: the data's own (changed where the
transform wrote into them) and the new ones. Missing values are NaN both ways; columns
of object dtype carry texts. One transform runs at a time in a process: calls from other
threads wait for it.
"""

import math
import warnings

import numpy as np

from . import _core

__all__ = ["run", "check", "TransformError", "MAX_ROWS"]

MAX_ROWS = _core.MAX_ROWS  # the longest data a worksheet holds


class TransformError(Exception):
    """A transform that failed, or one error that check() found.

    message: the library's text ("Parse failure" and what was wrong); line, column: its
    place in the transform, counted from 1 (None when the error has no place); code: the
    library's error code.
    """

    def __init__(self, message, line=None, column=None, code=0):
        super().__init__(message, line, column, code)
        self.message = message
        self.line = line
        self.column = column
        self.code = code

    def __str__(self):
        if self.line is None:
            return self.message
        return f"{self.line}:{self.column}: {self.message}"


_UNITS = ("degrees", "radians", "grads")


def check(transform):
    """Checks a transform without running it: the list of TransformErrors it holds."""
    return [TransformError(*found) for found in _core.check(_text(transform))]


def run(data, transform, units="degrees", titles=None):
    """Runs transform over data and gives back data of the same kind with its results.

    data: a 2-D numpy array (rows x columns), a dict of 1-D arrays or a pandas DataFrame.
    units: the angle unit of the trigonometric functions: "degrees", "radians" or "grads".
    titles: column titles for col("title") in place of the keys or frame columns (needed
    to name a 2-D array's columns). Titles beyond the data's columns name new columns,
    which the result then always has (as Dask's meta needs); the result has the other
    new columns up to the last one written, called "col(N)". Raises TransformError when
    the transform fails.
    """
    if units not in _UNITS:
        raise ValueError(f"units must be one of {', '.join(_UNITS)}, not {units!r}")
    kind, names, values, rows = _columns_of(data)
    if rows > MAX_ROWS:
        raise ValueError(f"the data has {rows} rows; a worksheet holds at most {MAX_ROWS}")
    if titles is None:
        titles = names
    titles = ["" if t is None else str(t) for t in titles]
    for title in titles[len(names):]:
        if title and title in map(str, names):
            raise ValueError(f"the new column's title {title!r} is already a column's name")
    sent = [_to_worksheet(name, value, rows) for name, value in zip(names, values)]
    columns, notes, failure = _core.run(sent, titles, _text(transform), units, rows)
    for note in notes:
        warnings.warn(note, RuntimeWarning, stacklevel=2)
    if failure is not None:
        raise TransformError(*failure)

    # The data's own columns stay as they were unless the transform wrote into them.
    result_names, result_values = [], []
    for i, column in enumerate(columns):
        if i < len(values):
            result_names.append(names[i])
            result_values.append(values[i] if _same(column, sent[i]) else _from_worksheet(column))
        else:
            name = titles[i] if i < len(titles) and titles[i] else f"col({i + 1})"
            if name in result_names:
                raise ValueError(f"the new column {i + 1} would be called {name!r}, as one "
                                 "of the data's columns is: give it a title")
            result_names.append(name)
            result_values.append(_from_worksheet(column))
    for i in range(len(columns), len(values)):  # columns the worksheet holds nothing of
        result_names.append(names[i])
        result_values.append(values[i])
    return _build(kind, data, result_names, result_values, rows)


# ---- The data's kinds ----

def _is_frame(data):
    return type(data).__module__.split(".")[0] == "pandas" and hasattr(data, "columns")


def _columns_of(data):
    """(kind, names, column values, rows) of a 2-D array, a dict or a DataFrame."""
    if _is_frame(data):
        names = list(data.columns)
        if len(set(map(str, names))) != len(names):
            raise ValueError("the frame's column names must be unique")
        return "frame", names, [data[name].to_numpy() for name in names], len(data.index)
    if isinstance(data, dict):
        names = list(data)
        values = [v if isinstance(v, np.ndarray) else _array_of(v) for v in data.values()]
        for name, value in zip(names, values):
            if value.ndim != 1:
                raise ValueError(f"column {name!r} must be a 1-D array")
        lengths = {len(v) for v in values}
        if len(lengths) > 1:
            raise ValueError("the columns must all have the same length")
        return "dict", names, values, lengths.pop() if lengths else 0
    array = np.asarray(data)
    if array.ndim != 2:
        raise ValueError("data must be a 2-D array, a dict of 1-D arrays or a pandas DataFrame")
    return ("array", list(range(array.shape[1])), [array[:, i] for i in range(array.shape[1])],
            array.shape[0])


def _array_of(items):
    """A list as an array; one with texts keeps its numbers as numbers (object dtype)."""
    array = np.asarray(items)
    return np.asarray(items, dtype=object) if array.dtype.kind in "US" else array


def _build(kind, data, names, values, rows):
    if kind == "frame":
        import pandas as pd
        return pd.DataFrame(dict(zip(names, values)), index=data.index, columns=names)
    if kind == "dict":
        return dict(zip(names, values))
    if not values:
        return np.empty((rows, 0))
    if any(v.dtype == object for v in values):
        return np.column_stack([np.asarray(v, dtype=object) for v in values])
    return np.column_stack([np.asarray(v, dtype=float) for v in values])


# ---- Columns to and from the worksheet ----

def _text(transform):
    if not isinstance(transform, str):
        raise TypeError("the transform must be a str")
    return transform


def _is_missing(item):
    if item is None:
        return True
    try:
        return bool(item != item)  # NaN, pandas.NA, NaT
    except TypeError:
        return True  # pandas.NA refuses a truth value


def _to_worksheet(name, value, rows):
    """A float64 array, or a list of None, floats and texts for a column of objects."""
    if value.dtype.kind in "biuf":
        return np.ascontiguousarray(value, dtype=np.float64)
    if value.dtype.kind not in "OUS":
        raise TypeError(f"column {name!r} holds {value.dtype}: convert it to numbers or texts")
    cells = []
    for row, item in enumerate(value):
        if isinstance(item, bytes):
            item = item.decode("utf-8")
        if isinstance(item, str) or item is None:
            cells.append(item)
        elif isinstance(item, (int, float, np.integer, np.floating, np.bool_)):
            cells.append(None if math.isnan(float(item)) else float(item))
        elif _is_missing(item):
            cells.append(None)
        else:
            raise TypeError(f"column {name!r}, row {row + 1}: {type(item).__name__} is "
                            "neither a number nor a text")
    return cells


def _from_worksheet(column):
    return column if isinstance(column, np.ndarray) else np.array(column, dtype=object)


def _same(back, sent):
    """Whether the worksheet gave a column back as it was sent."""
    if isinstance(back, np.ndarray) and isinstance(sent, np.ndarray):
        return np.array_equal(back, sent, equal_nan=True)
    if isinstance(back, np.ndarray):  # a column of objects that held only numbers
        sent = [np.nan if x is None else x for x in sent]
        return np.array_equal(back, np.array(sent, dtype=float), equal_nan=True)
    if isinstance(sent, np.ndarray):
        return False
    return all((_is_missing(a) and _is_missing(b)) or a == b for a, b in zip(back, sent))
