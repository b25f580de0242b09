"""Smooths the sensor log's temperature with xfrm over a pandas DataFrame."""
import pathlib

import pandas as pd
import xfrm

log = pd.read_csv(pathlib.Path(__file__).parent.parent / "sensor-log.csv")
smoothed = xfrm.run(log, 'col(5) = runavg(col("temp_c"), 5)',
                    titles=[*log.columns, "temp_smooth"])
print(smoothed[["minute", "temp_c", "note", "temp_smooth"]].head(3).to_string(index=False))
