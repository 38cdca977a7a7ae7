import './styles/interfaceFaces';
import './styles/index.css';
import { render } from 'preact';
import { StudioApp } from './StudioApp';
import { pauseMotionWhenIdle, renderInProgress } from './motion/pauseWhenIdle';

pauseMotionWhenIdle(window, { isBusy: () => renderInProgress(document) });
const root = document.getElementById('root');
if (root) render(<StudioApp />, root);
