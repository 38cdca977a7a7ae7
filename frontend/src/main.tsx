import './styles/interfaceFaces';
import './styles/index.css';
import { render } from 'preact';
import { StudioApp } from './StudioApp';
import { pauseMotionWhenIdle } from './motion/pauseWhenIdle';

pauseMotionWhenIdle(window);
const root = document.getElementById('root');
if (root) render(<StudioApp />, root);
