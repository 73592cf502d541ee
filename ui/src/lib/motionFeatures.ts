// The animation features the page uses, loaded after the first screen.
// Components animate with `m` from "motion/react-m" (never `motion.*`, which
// would pull in every feature): springs, fades, presence and exit animations.
import { domAnimation } from 'motion/react';

export default domAnimation;
