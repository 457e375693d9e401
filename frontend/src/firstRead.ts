// The library is asked for before the rest of the page's modules run: its answer is on the way
// while they are evaluated and the first frame is prepared.
import { startFirstSnapshot } from "./foundation/root";

startFirstSnapshot();
