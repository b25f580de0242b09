"""The Dask examples of docs/python.md: a row-wise transform over partitions with
map_partitions, a windowed one with map_overlap, on the local threaded scheduler, each
the same as one run over the whole frame."""
import numpy as np
import pytest

import xfrm

pd = pytest.importorskip("pandas")
dd = pytest.importorskip("dask.dataframe")


@pytest.fixture
def frame():
    rng = np.random.default_rng(17)
    temp = rng.normal(20.0, 3.0, 3000)
    temp[rng.integers(0, 3000, 60)] = np.nan  # gaps
    return pd.DataFrame({"minute": np.arange(3000) * 5.0, "temp": temp,
                         "humidity": rng.uniform(40, 70, 3000)})


def test_a_row_wise_transform_over_partitions(frame):
    transform = 'col(4) = col("temp") * 9 / 5 + 32  col(5) = col("humidity") / 100'
    # Titles for the new columns: every partition's result has them, as the meta says.
    titles = list(frame.columns) + ["temp_f", "humidity_ratio"]
    parts = dd.from_pandas(frame, npartitions=6)
    meta = xfrm.run(frame.head(0), transform, titles=titles)
    result = parts.map_partitions(xfrm.run, transform, titles=titles, meta=meta)
    pd.testing.assert_frame_equal(result.compute(scheduler="threads"),
                                  xfrm.run(frame, transform, titles=titles))


def test_a_windowed_transform_with_overlapping_partitions(frame):
    transform = 'col(4) = runavg(col("temp"), 5)'
    titles = list(frame.columns) + ["temp_smooth"]
    parts = dd.from_pandas(frame, npartitions=6)
    meta = xfrm.run(frame.head(0), transform, titles=titles)
    # A window of 5 rows reaches 2 rows into each neighbour.
    result = parts.map_overlap(xfrm.run, 2, 2, transform, titles=titles, meta=meta)
    whole = xfrm.run(frame, transform, titles=titles)
    pd.testing.assert_frame_equal(result.compute(scheduler="threads"), whole)
    # Without the overlap the rows at the partitions' edges would differ.
    cut = parts.map_partitions(xfrm.run, transform, titles=titles, meta=meta)
    assert not np.allclose(cut.compute(scheduler="threads")["temp_smooth"], whole["temp_smooth"],
                           equal_nan=True)
