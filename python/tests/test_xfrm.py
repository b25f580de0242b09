"""xfrm.run and xfrm.check over numpy arrays, dicts and pandas frames."""
import math
import threading

import numpy as np
import pytest

import xfrm

nan = np.nan


def same(a, b):
    return np.array_equal(np.asarray(a, dtype=float), np.asarray(b, dtype=float), equal_nan=True)


# ---- The three kinds of data ----

def test_dict_gains_the_new_columns_and_keeps_its_own():
    data = {"t": np.array([1.0, 4.0, nan, 9.0]), "n": np.array([1, 2, 3, 4])}
    out = xfrm.run(data, 'col(3) = sqrt(col("t")) + col(2)')
    assert list(out) == ["t", "n", "col(3)"]
    assert out["n"] is data["n"]  # an unchanged column is the caller's own
    assert same(out["col(3)"], [2.0, 4.0, nan, 7.0])


def test_array_columns_are_named_by_titles_and_keep_their_positions():
    data = np.array([[1.0, 10.0], [2.0, nan], [3.0, 30.0]])
    out = xfrm.run(data, 'col(4) = col("b") / col("a")', titles=["a", "b"])
    assert out.shape == (3, 4)
    assert same(out[:, :2], data)
    assert same(out[:, 2], [nan, nan, nan])  # the column between stays empty
    assert same(out[:, 3], [10.0, nan, 10.0])


def test_frame_keeps_its_index_and_dtypes_and_carries_texts():
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"minute": [0, 5, 10], "temp": [18.4, nan, 19.0],
                          "note": ["start", None, "end"]}, index=[7, 8, 9])
    out = xfrm.run(frame, 'col(4) = col("temp") * 2  cell(5, 2) = "gap"  col(1) = col(1) + 1')
    assert list(out.columns) == ["minute", "temp", "note", "col(4)", "col(5)"]
    assert list(out.index) == [7, 8, 9]
    assert out["temp"].dtype == np.float64 and out["note"].tolist() == ["start", None, "end"]
    assert same(out["minute"], [1, 6, 11])  # written by the transform
    assert same(out["col(4)"], [36.8, nan, 38.0])
    col5 = out["col(5)"].tolist()
    assert math.isnan(col5[0]) and col5[1] == "gap" and math.isnan(col5[2])


def test_texts_of_object_columns_reach_the_transform():
    out = xfrm.run({"s": np.array(["a", None, "c"], dtype=object)},
                   'col(2) = col(1)')
    got = out["col(2)"].tolist()
    assert got[0] == "a" and math.isnan(got[1]) and got[2] == "c"


def test_a_list_of_texts_and_numbers_keeps_its_numbers():
    out = xfrm.run({"v": ["a", 2.0, None]}, "col(2) = col(1) * 2")
    got = out["col(2)"].tolist()
    assert got[0] == "a" and got[1] == 4.0 and math.isnan(got[2])


def test_titles_beyond_the_data_name_new_columns():
    out = xfrm.run({"x": [1.0, 2.0]}, "col(2) = col(1) * 10", titles=["x", "ten"])
    assert same(out["ten"], [10.0, 20.0])


def test_statistics_leave_gaps_out_and_short_results_end_in_nan():
    out = xfrm.run({"x": [1.0, nan, 3.0, 8.0]}, "cell(2, 1) = mean(col(1))")
    assert same(out["col(2)"], [4.0, nan, nan, nan])


def test_angle_units():
    data = {"x": [90.0]}
    assert same(xfrm.run(data, "col(2) = sin(col(1))")["col(2)"], [1.0])
    assert xfrm.run(data, "col(2) = sin(col(1))", units="radians")["col(2)"][0] == \
        pytest.approx(math.sin(90.0))
    assert same(xfrm.run({"x": [100.0]}, "col(2) = sin(col(1))", units="grads")["col(2)"], [1.0])


def test_a_row_with_every_cell_empty_and_an_empty_frame():
    pd = pytest.importorskip("pandas")
    out = xfrm.run(pd.DataFrame({"a": pd.Series([], dtype=float)}), "col(2) = col(1) * 2")
    assert len(out) == 0 and list(out.columns) == ["a"]


# ---- Errors ----

def test_a_failing_transform_raises_with_its_place_and_code():
    with pytest.raises(xfrm.TransformError) as caught:
        xfrm.run({"x": [1.0]}, "col(5) = sqrt(col(1)")
    error = caught.value
    assert (error.line, error.column) == (1, 21)
    assert error.code != 0
    assert error.message.startswith("Parse failure")
    assert str(error).startswith("1:21: Parse failure")


def test_an_evaluation_error_raises_too():
    with pytest.raises(xfrm.TransformError) as caught:
        xfrm.run({"x": [1.0]}, "col(2) = nosuchfunction(col(1))")
    assert caught.value.code != 0 and caught.value.message


def test_an_undefined_name_raises_at_its_use():
    with pytest.raises(xfrm.TransformError) as caught:
        xfrm.run({"x": [1.0]}, "a = 1\ncol(2) = a + foo")
    error = caught.value
    assert (error.line, error.column) == (2, 14)
    assert "Symbol 'foo' has not been defined" in error.message


def test_check_lists_the_errors_with_their_places():
    assert xfrm.check('col(2) = runavg(col(1), 5)') == []
    errors = xfrm.check("a = 1\nb = sqrt(2\n")
    assert len(errors) >= 1
    assert isinstance(errors[0], xfrm.TransformError)
    assert errors[0].line == 2 and errors[0].column is not None and errors[0].code


@pytest.mark.parametrize("data, transform, kwargs, error", [
    (np.zeros(3), "col(2) = 1", {}, ValueError),
    ({"x": [1.0], "y": [1.0, 2.0]}, "col(3) = 1", {}, ValueError),
    ({"x": [1.0]}, "col(2) = 1", {"units": "turns"}, ValueError),
    ({"x": np.array(["2020-01-01"], dtype="datetime64[D]")}, "col(2) = 1", {}, TypeError),
    ({"x": np.array([{}], dtype=object)}, "col(2) = 1", {}, TypeError),
    ({"x": [1.0]}, b"col(2) = 1", {}, TypeError),
    ({"x": [1.0]}, "col(2) = 1", {"titles": ["x", "x"]}, ValueError),
    ({"col(2)": [1.0]}, "col(2) = 1", {}, ValueError),
])
def test_data_it_cannot_take_is_refused_clearly(data, transform, kwargs, error):
    with pytest.raises(error) as caught:
        xfrm.run(data, transform, **kwargs)
    assert str(caught.value)


def test_data_past_the_classic_row_limit_runs_and_the_wide_limit_is_stated():
    rows = 100_000  # past 32767 and 65535
    x = np.arange(rows, dtype=float)
    x[50_000] = nan
    out = xfrm.run({"x": x}, "col(2) = runavg(col(1), 3)  cell(3, 1) = mean(col(1))  "
                             "cell(4, 1) = size(col(1))")
    assert len(out["col(2)"]) == rows
    assert out["col(2)"][rows - 2] == rows - 2 and out["col(2)"][70_000] == 70_000
    assert out["col(3)"][0] == pytest.approx(np.nanmean(x))
    assert out["col(4)"][0] == rows
    # A block without ends reaches as far as the worksheet's rows go.
    copied = xfrm.run({"x": x}, "block(2, 1) = block(1, 1)")["col(2)"]
    assert same(copied, x)
    # No memory is taken for a column of a broadcast view, so the limit itself is tried.
    with pytest.raises(ValueError, match=str(xfrm.MAX_ROWS)):
        xfrm.run({"x": np.broadcast_to(0.0, (xfrm.MAX_ROWS + 1,))}, "col(2) = 1")


# ---- Threads ----

def test_threads_run_one_transform_at_a_time_with_their_own_results():
    results, failures = {}, []

    def work(k):
        try:
            for _ in range(5):
                data = {"x": np.arange(200, dtype=float) + k}
                out = xfrm.run(data, f"col(2) = col(1) * {k}  cell(3, 1) = mean(col(1))")
                assert same(out["col(2)"], data["x"] * k)
                assert out["col(3)"][0] == data["x"].mean()
                results[k] = True
        except Exception as exc:  # noqa: BLE001 - reported below
            failures.append(exc)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(1, 9)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures
    assert len(results) == 8
